/*
 * Replies with a JSON object that nests the dependency report and adds fixed fields: ok, platform,
 * product and version.
 */
#include "service/health.h"

#include "platform/system.h"
#include "service/constants.h"
#include "json/reply.h"
#include "tools/dependency_report.h"

namespace vellumo::service {

void health(http::ResponseWriter& w, http::Request&) {
    jmap dependencies;
    // Each tool's name maps to whether it is present, gathered into a jmap so the report sits
    // under "dependencies".
    for (const auto& [key, present] : tools::dependencyReport()) dependencies.emplace(key, present);
    jsonOut(w, 200,
            jmap{{"dependencies", std::move(dependencies)},
                 {"ok", true},
                 {"platform", std::string(platform::osArch())},
                 {"product", std::string(productName)},
                 {"version", std::string(productVersion)}});
}

}  // namespace vellumo::service
