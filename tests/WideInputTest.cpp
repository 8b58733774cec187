#include <gtest/gtest.h>

#include "helpers/AnswerBody.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/StateChunk.h"
#include "helpers/WideDocuments.h"
#include "net/ApiRequest.h"
#include "net/InputLimits.h"
#include "net/NestingCheck.h"
#include "net/ServiceUrls.h"
#include "sync/JsonMembers.h"

#include <chrono>

// Documents wide rather than deep: elements with very many attributes or children, answers
// with very many members or elements. JUCE keeps an element's attributes and children in
// linked lists, and an object's members in a list searched by name, so a reader or writer
// that looks each one up again costs the square of their number.

using Fault = ReferenceService::Fault;

namespace
{
    /** Far more than any bound allows, and enough for a walk that costs the square of the
        count to take many seconds even on a fast machine (the count times itself is 2.5e10),
        while a walk that sees each once takes a few hundredths of a second. */
    constexpr int wideCount = 160000;

    /** What a wide input may cost at most: many times what reading each item once costs
        on a loaded machine (at most a few seconds for the widest input here, a fraction of a
        second for most), and a small part of what looking every item up again costs (tens of
        seconds to minutes). Ten times as long under the sanitizers, as every wait in the tests. */
    constexpr double wideInputDeadlineSeconds = 10.0 * (VOLSNAP_SANITIZED ? 10 : 1);

    /** The seconds the call took. */
    template <typename Call>
    double secondsOf (Call&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    Fault customBody (std::string body)
    {
        Fault fault;
        fault.status = 200;
        fault.body = Fault::Body::custom;
        fault.customBody = std::move (body);
        return fault;
    }

    const std::string root = "<savedParams selectedTrackId=\"t\"";
}

//==============================================================================
TEST (NestingCheck, BoundsTheAttributesAndTheChildrenOfEachElement)
{
    const auto attributeBound = InputLimits::maximumXmlAttributesPerElement;
    const auto childBound = InputLimits::maximumXmlChildrenPerElement;

    std::string childrenWithChildren;

    for (int i = 0; i < childBound; ++i)
        childrenWithChildren += "<c>" + WideDocuments::elements (childBound) + "</c>";

    struct Case
    {
        const char* name;
        std::string xml;
        bool accepted;
    };

    for (const auto& check : { Case { "attributes at the bound", "<r" + WideDocuments::attributes (attributeBound) + "/>", true },
                               Case { "one attribute beyond", "<r" + WideDocuments::attributes (attributeBound + 1) + "/>", false },
                               Case { "one attribute beyond in an open tag", "<r" + WideDocuments::attributes (attributeBound + 1) + "></r>", false },
                               Case { "children at the bound", "<r>" + WideDocuments::elements (childBound) + "</r>", true },
                               Case { "one child beyond", "<r>" + WideDocuments::elements (childBound + 1) + "</r>", false },
                               Case { "open children count alike", "<r>" + WideDocuments::elements (childBound) + "<c></c></r>", false },
                               Case { "each element counts its own children", "<r>" + childrenWithChildren + "</r>", true },
                               Case { "a grandchild one beyond", "<r><c>" + WideDocuments::elements (childBound + 1) + "</c></r>", false },
                               Case { "text, comments and CDATA are no children",
                                      "<r>" + WideDocuments::elements (childBound) + "text<!-- <c/> --><![CDATA[<c/>]]></r>", true },
                               Case { "only the first element is read", "<r/>" + WideDocuments::elements (childBound + 1), true } })
    {
        EXPECT_EQ (NestingCheck::xmlWithin (check.xml.data(), check.xml.size(), InputLimits::maximumNesting), check.accepted) << check.name;
    }
}

//==============================================================================
class WideSessionChunks : public ProcessorTest
{
};

TEST_F (WideSessionChunks, AnElementWithMoreAttributesOrChildrenThanTheBoundLeavesTheSessionAsItWas)
{
    auto& processor = makeProcessor();
    auto& state = processor.valueTreeState.state;

    const auto attributeBound = InputLimits::maximumXmlAttributesPerElement;
    const auto childBound = InputLimits::maximumXmlChildrenPerElement;

    struct Case
    {
        const char* name;
        std::string xml;
        bool restores;
    };

    for (const auto& check : { Case { "attributes at the bound", root + WideDocuments::attributes (attributeBound - 1) + "/>", true },
                               Case { "one attribute beyond", root + WideDocuments::attributes (attributeBound) + "/>", false },
                               Case { "far more attributes", root + WideDocuments::attributes (wideCount) + "/>", false },
                               Case { "children at the bound", root + ">" + WideDocuments::elements (childBound) + "</savedParams>", true },
                               Case { "one child beyond", root + ">" + WideDocuments::elements (childBound + 1) + "</savedParams>", false },
                               Case { "far more children", root + ">" + WideDocuments::elements (wideCount) + "</savedParams>", false },
                               Case { "a child with attributes at the bound", root + "><c" + WideDocuments::attributes (attributeBound) + "/></savedParams>", true },
                               Case { "a child with one attribute beyond", root + "><c" + WideDocuments::attributes (attributeBound + 1) + "/></savedParams>", false },
                               Case { "a child with far more attributes", root + "><c" + WideDocuments::attributes (wideCount) + "/></savedParams>", false },
                               Case { "a child with children at the bound", root + "><c>" + WideDocuments::elements (childBound) + "</c></savedParams>", true },
                               Case { "a child with far more children", root + "><c>" + WideDocuments::elements (wideCount) + "</c></savedParams>", false } })
    {
        state.setProperty (SessionProperties::selectedTrackId, "kept", nullptr);
        const auto chunk = StateChunk::fromXml (check.xml);
        juce::MemoryBlock written;

        const auto took = secondsOf ([&] {
            processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
            processor.getStateInformation (written);
        });

        EXPECT_EQ (SessionProperties::readText (state, SessionProperties::selectedTrackId), juce::String (check.restores ? "t" : "kept")) << check.name;
        EXPECT_LT (took, wideInputDeadlineSeconds) << check.name << " (" << chunk.getSize() << " bytes)";
    }
}

TEST_F (WideSessionChunks, ATreeOfVeryManyChildrenIsWrittenInTimeAndInOrder)
{
    // However the tree came by them (the chunk reader refuses as many), writing it appends.
    auto& processor = makeProcessor();
    juce::ValueTree wide (VolsnapPluginAudioProcessor::stateType);
    wide.setProperty (SessionProperties::selectedTrackId, "t", nullptr);

    for (int i = 0; i < wideCount; ++i)
        wide.appendChild (juce::ValueTree ("c").setProperty ("i", i, nullptr), nullptr);

    processor.valueTreeState.replaceState (wide);
    juce::MemoryBlock written;
    const auto took = secondsOf ([&] { processor.getStateInformation (written); });

    EXPECT_LT (took, wideInputDeadlineSeconds);
    const auto element = StateChunk::element (written);
    ASSERT_NE (element, nullptr);

    int expected = 0;
    bool inOrder = true;

    for (const auto* child : element->getChildWithTagNameIterator ("c"))
        inOrder = inOrder && child->getIntAttribute ("i", -1) == expected++;

    EXPECT_TRUE (inOrder);
    EXPECT_EQ (expected, wideCount);
}

//==============================================================================
class WideAnswers : public ProcessorTest
{
};

TEST_F (WideAnswers, AnAnswerOfVeryManyMembersOrElementsIsReadInTime)
{
    std::string manyWideObjects = "[";

    for (int i = 0; i < 100; ++i)
        manyWideObjects += (i == 0 ? "" : ",") + WideDocuments::object (wideCount / 100);

    struct Case
    {
        const char* name;
        std::string body;
        size_t padSize;
    };

    for (const auto& check : { Case { "an object of very many members", "{\"pad\": " + WideDocuments::object (wideCount) + "}", size_t (wideCount) },
                               Case { "an array of very many elements", "{\"pad\": " + WideDocuments::array (wideCount) + "}", size_t (wideCount) },
                               Case { "many objects of many members", "{\"pad\": " + manyWideObjects + "]}", 100u } })
    {
        service().setFault ("GET", "/api/v1/me", customBody (check.body));
        ApiResponse answer;
        const auto took = secondsOf ([&] { answer = ApiRequest().get (apiUrl ("/me")).execute(); });

        EXPECT_TRUE (answer.result.wasOk()) << check.name << ": " << answer.result.getErrorMessage();
        EXPECT_EQ (memberOf (answer, "pad").size(), check.padSize) << check.name;
        EXPECT_LT (took, wideInputDeadlineSeconds) << check.name << " (" << check.body.size() << " bytes)";
    }
}

TEST_F (WideAnswers, AnAccountOfVeryManyProjectsIsSyncedInTime)
{
    nlohmann::json projects = nlohmann::json::object();
    // Fewer than elsewhere: the whole sync path reads them, twice parsed among other things.
    constexpr int projectCount = wideCount / 2;

    for (int i = 0; i < projectCount; ++i)
    {
        const auto id = "p" + std::to_string (i);
        projects[id] = { { "id", id }, { "title", "Project " + std::to_string (i) }, { "versions", nlohmann::json::object() } };
    }

    auto& processor = makeProcessor();
    logIn (processor, ServiceFixture::alice);
    service().setFault ("GET", "/api/v1/projects", customBody (nlohmann::json { { "projects", projects } }.dump()));

    const auto took = secondsOf ([&] {
        processor.syncNow();
        finishSyncs (processor);
    });

    const juce::ScopedLock lock (processor.dataLock);
    EXPECT_EQ (JsonMembers::read (processor.projectsData(), "projects").size(), size_t (projectCount));
    EXPECT_LT (took, wideInputDeadlineSeconds);
}
