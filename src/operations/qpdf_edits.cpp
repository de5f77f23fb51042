#include "operations/qpdf_edits.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "json/encode.h"
#include "json/reply.h"
#include "operations/json_text.h"
#include "operations/page_range.h"
#include "platform/private_file.h"
#include "platform/random_text.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"

namespace vellumo::operations {

namespace {

constexpr std::string_view noQpdf = "qpdf is not installed. Run Install-Dependencies.ps1";

// What one edit runs: qpdf's arguments and, for edits that carry a
// password, the job document qpdf reads from a private file instead.
struct Plan {
    std::vector<std::string> args;
    std::optional<json::Object> job;
};

// A request refused before anything runs.
struct Refusal {
    int status;
    std::string message;
};

using Planned = std::variant<Plan, Refusal>;

std::vector<std::string> pagesArgs(const std::string& in, const std::string& out, const std::string& range) {
    std::vector<std::string> args{in, "--pages", "."};
    if (!range.empty()) args.push_back(range);
    args.push_back("--");
    args.push_back(out);
    return args;
}

const json::Value* member(const jmap& body, std::string_view key) {
    auto it = body.find(key);
    return it != body.end() ? &it->second : nullptr;
}

Planned rotatePlan(const jmap& body, const std::string& in, const std::string& out) {
    const json::Value* angle = member(body, "angle");
    std::int64_t degrees = 0;
    if (angle != nullptr && angle->isInt()) {
        degrees = angle->asInt();
    } else if (const double* number = angle != nullptr ? angle->getIf<double>() : nullptr;
               number != nullptr && std::isfinite(*number) && std::fabs(*number) < 9223372036854775808.0) {
        degrees = static_cast<std::int64_t>(*number);
    } else {
        return Refusal{400, "angle must be a number"};
    }
    std::string rotate = "--rotate=";
    if (degrees >= 0) rotate += '+';
    rotate += std::to_string(degrees) + ":1-z";
    return Plan{{in, rotate, out}, std::nullopt};
}

Planned reorderPlan(const jmap& body, const std::string& in, const std::string& out) {
    // Without a page order the document is rewritten as it is.
    const json::Value* pages = member(body, "pages");
    std::optional<std::string> text = absent(pages) ? std::string() : jsonText(pages);
    if (!text) return Refusal{422, "invalid page range"};
    Result<std::string> range = pageRangeArgument(*text);
    if (!range) return Refusal{422, range.error().message};
    return Plan{pagesArgs(in, out, *range), std::nullopt};
}

// The password text: `missing` for an absent key or null, nothing for a
// value that has no text.
std::optional<std::string> passwordText(const jmap& body, std::string missing) {
    const json::Value* password = member(body, "password");
    if (absent(password)) return missing;
    return jsonText(password);
}

// JSON strings are UTF-8, so a path that is not (a file name a client sent
// as raw bytes) would reach qpdf altered; such paths go as arguments, which
// qpdf reads alongside the job file.
Plan jobPlan(json::Object job, const std::string& in, const std::string& out) {
    auto utf8 = [](std::string_view text) {
        while (!text.empty()) {
            std::size_t size = json::validRuneLength(text);
            if (size == 0) return false;
            text.remove_prefix(size);
        }
        return true;
    };
    Plan plan{{}, std::move(job)};
    if (utf8(in) && utf8(out)) {
        plan.job->emplace("inputFile", in);
        plan.job->emplace("outputFile", out);
    } else {
        plan.args = {in, out};
    }
    return plan;
}

Planned protectPlan(const jmap& body, const std::string& in, const std::string& out) {
    std::optional<std::string> password = passwordText(body, "");
    if (!password) return Refusal{422, "password must be text"};
    if (password->empty()) return Refusal{422, "Password required"};
    json::Object encrypt{{"256bit", json::Object{}}, {"ownerPassword", *password}, {"userPassword", *password}};
    return jobPlan(json::Object{{"encrypt", std::move(encrypt)}}, in, out);
}

Planned unlockPlan(const jmap& body, const std::string& in, const std::string& out) {
    // The empty user password opens documents locked only against changes.
    std::optional<std::string> password = passwordText(body, "");
    if (!password) return Refusal{422, "password must be text"};
    return jobPlan(json::Object{{"decrypt", ""}, {"password", *password}}, in, out);
}

Planned planFor(std::string_view operation, const jmap& body, const std::string& in, const std::string& out) {
    if (operation == "rotate") return rotatePlan(body, in, out);
    if (operation == "reorder") return reorderPlan(body, in, out);
    if (operation == "repair") return Plan{{in, out}, std::nullopt};
    if (operation == "protect") return protectPlan(body, in, out);
    if (operation == "unlock") return unlockPlan(body, in, out);
    return Refusal{500, "unknown operation " + std::string(operation)};
}

// Removes the job file however the run ended.
class JobFile {
public:
    explicit JobFile(std::string path) : path_(std::move(path)) {}
    ~JobFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    JobFile(const JobFile&) = delete;
    JobFile& operator=(const JobFile&) = delete;

private:
    std::string path_;
};

// Runs qpdf with the plan. A job document is written where only we can
// read it and handed over by name, so no password appears among the
// arguments every local user can list.
Status runPlan(const std::string& qpdf, Plan plan, const workspace::Workspace& ws) {
    if (!plan.job) return tools::run(qpdf, plan.args);
    std::string path = ws.join("job-" + platform::randomHex(8) + ".json");
    if (Status written = platform::writePrivateFile(path, json::encode(*plan.job)); !written) return written;
    JobFile removeAfterRun(path);
    plan.args.insert(plan.args.begin(), "--job-json-file=" + path);
    return tools::run(qpdf, plan.args);
}

}  // namespace

void mutateQPDF(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws, std::string_view operation) {
    Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());
    Result<jmap> body = readJSON(r);
    if (!body) return errOut(w, 400, body.error());
    tools::Found qpdf = tools::command(tools::qpdfCandidates);
    if (!qpdf.found) return errOut(w, 501, noQpdf);
    std::string out = ws.newOut(operation);

    Planned planned = planFor(operation, *body, current->path, out);
    if (const auto* refusal = std::get_if<Refusal>(&planned)) return errOut(w, refusal->status, refusal->message);
    if (Status ran = runPlan(qpdf.path, std::move(std::get<Plan>(planned)), ws); !ran) {
        return errOut(w, 500, ran.error());
    }
    ws.setCurrent(out, current->name, true);
    jsonOut(w, 200, jmap{{"ok", true}});
}

void rotateHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    mutateQPDF(w, r, ws, "rotate");
}

void reorderHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    mutateQPDF(w, r, ws, "reorder");
}

void repairHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    mutateQPDF(w, r, ws, "repair");
}

void protectHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    mutateQPDF(w, r, ws, "protect");
}

void unlockHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    mutateQPDF(w, r, ws, "unlock");
}

Status qpdfPages(const std::string& in, const std::string& out, std::string_view rangeText) {
    Result<std::string> range = pageRangeArgument(rangeText);
    if (!range) return range.error();
    tools::Found qpdf = tools::command(tools::qpdfCandidates);
    if (!qpdf.found) return Error{std::string(noQpdf)};
    return tools::run(qpdf.path, pagesArgs(in, out, *range));
}

}  // namespace vellumo::operations
