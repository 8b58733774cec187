#pragma once

#include "service/ReferenceService.h"

#include <string>

/** A fault switch that answers with this status and this JSON body in place of the endpoint's own. */
inline ReferenceService::Fault customAnswer (int status, std::string body)
{
    ReferenceService::Fault fault;
    fault.status = status;
    fault.body = ReferenceService::Fault::Body::custom;
    fault.customBody = std::move (body);
    return fault;
}
