#include <gtest/gtest.h>

#include "helpers/ServiceFixture.h"
#include "net/ApiRequest.h"
#include "net/ServiceUrls.h"

namespace
{
    ApiRequest jsonRequest()
    {
        ApiRequest request;
        request.header ("Content-Type", "application/json");
        return request;
    }

    ApiRequest authorisedRequest (const std::string& token)
    {
        auto request = jsonRequest();
        request.header ("Authorization", juce::String ("Bearer ") + token);
        return request;
    }
}

TEST_F (ServiceTest, AnswersTheCurrentUserOfAToken)
{
    const auto answer = authorisedRequest (service().issueToken (ServiceFixture::alice)).get (apiUrl ("/me")).execute();

    EXPECT_EQ (answer.status, 200);
    EXPECT_TRUE (answer.result.wasOk());
    EXPECT_EQ (answer.body["user"]["email"].toString(), "alice@example.com");
    EXPECT_EQ (answer.body["user"]["account_id"].toString(), "acc-1");
}
