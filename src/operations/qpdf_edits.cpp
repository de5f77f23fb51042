/*
 * Builds and runs one qpdf edit on the current working copy. mutateQPDF checks for a document, a
 * JSON body and qpdf, reserves an output path, and asks planFor for a Plan or a Refusal. A Plan
 * runs either as plain arguments or, when it carries a job, through runQpdfJob, and only a
 * successful run makes the output current. qpdfPages reuses the same page-selection arguments for
 * callers outside these five edits.
 */
#include "operations/qpdf_edits.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "json/reply.h"
#include "operations/json_text.h"
#include "operations/page_range.h"
#include "operations/qpdf_job.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"

namespace vellumo::operations {

namespace {

constexpr std::string_view noQpdf = "qpdf is not installed. Run Install-Dependencies.ps1";

// What one edit runs: qpdf's arguments or, for edits that carry a password,
// the options of a job that runQpdfJob hands over in a private file.
struct Plan {
    // Used only when job is empty; a job plan leaves it empty because runQpdfJob receives input
    // and output itself.
    std::vector<std::string> args;
    std::optional<json::Object> job;
};

// A request refused before anything runs.
struct Refusal {
    int status;
    std::string message;
};

using Planned = std::variant<Plan, Refusal>;

// qpdf's "." names the primary input; an empty range is left out, selecting every page. For
// "a.pdf", "b.pdf" and "3,1,2": a.pdf --pages . 3,1,2 -- b.pdf.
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
    // An integer is taken as is; a double must be finite and below 2^63 in size so the truncating
    // cast fits an int64. A missing angle, text or NaN gives 400.
    if (angle != nullptr && angle->isInt()) {
        degrees = angle->asInt();
    } else if (const double* number = angle != nullptr ? angle->getIf<double>() : nullptr;
               number != nullptr && std::isfinite(*number) && std::fabs(*number) < 9223372036854775808.0) {
        degrees = static_cast<std::int64_t>(*number);
    } else {
        return Refusal{400, "angle must be a number"};
    }
    std::string rotate = "--rotate=";
    // Zero also gets '+': 90 gives "--rotate=+90:1-z", -90.7 gives "--rotate=-90:1-z", 0 gives
    // "--rotate=+0:1-z".
    if (degrees >= 0) rotate += '+';
    rotate += std::to_string(degrees) + ":1-z";
    return Plan{{in, rotate, out}, std::nullopt};
}

Planned reorderPlan(const jmap& body, const std::string& in, const std::string& out) {
    // Without a page order the document is rewritten as it is.
    const json::Value* pages = member(body, "pages");
    // An absent "pages" becomes "", which pageRangeArgument returns unchanged, so qpdf copies
    // every page in order; a present value without text is refused.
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

Planned protectPlan(const jmap& body) {
    std::optional<std::string> password = passwordText(body, "");
    if (!password) return Refusal{422, "password must be text"};
    // Unlike the one-shot protect action in processUpload, this edit refuses an empty password.
    if (password->empty()) return Refusal{422, "Password required"};
    // A decoded JSON string is always UTF-8, so this cannot fail here.
    Result<json::Object> job = encryptJob(*password);
    if (!job) return Refusal{422, job.error().message};
    return Plan{{}, std::move(*job)};
}

Planned unlockPlan(const jmap& body) {
    // The empty user password opens documents locked only against changes.
    std::optional<std::string> password = passwordText(body, "");
    if (!password) return Refusal{422, "password must be text"};
    return Plan{{}, decryptJob(*password)};
}

Planned planFor(std::string_view operation, const jmap& body, const std::string& in, const std::string& out) {
    if (operation == "rotate") return rotatePlan(body, in, out);
    if (operation == "reorder") return reorderPlan(body, in, out);
    if (operation == "repair") return Plan{{in, out}, std::nullopt};
    if (operation == "protect") return protectPlan(body);
    if (operation == "unlock") return unlockPlan(body);
    // None of the five handlers pass such a name, so it is answered as a server error rather than
    // a client one.
    return Refusal{500, "unknown operation " + std::string(operation)};
}

Status runPlan(const std::string& qpdf, Plan plan, const std::string& in, const std::string& out,
               const workspace::Workspace& ws) {
    // A job plan gets in and out as separate values for runQpdfJob to place; an argument plan
    // already contains them.
    if (plan.job) return runQpdfJob(qpdf, std::move(*plan.job), in, out, ws);
    return tools::run(qpdf, plan.args);
}

}  // namespace

void mutateQPDF(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws, std::string_view operation) {
    Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());
    Result<jmap> body = readJSON(r);
    if (!body) return errOut(w, 400, body.error());
    // qpdf is looked up before planning, so without it even a bad angle or password is answered
    // 501.
    tools::Found qpdf = tools::command(tools::qpdfCandidates);
    if (!qpdf.found) return errOut(w, 501, noQpdf);
    std::string out = ws.newOut(operation);

    Planned planned = planFor(operation, *body, current->path, out);
    // Refusals keep their own status: 400 for the angle, 422 for range and password, 500 for an
    // unknown operation.
    if (const auto* refusal = std::get_if<Refusal>(&planned)) return errOut(w, refusal->status, refusal->message);
    if (Status ran = runPlan(qpdf.path, std::move(std::get<Plan>(planned)), current->path, out, ws); !ran) {
        return errOut(w, 500, ran.error());
    }
    // Reached only after qpdf succeeded; each earlier return leaves the current copy as it was.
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
    // Validation comes first, so a bad text fails with pageRangeArgument's error before qpdf is
    // looked up; the joined argument, not rangeText itself, goes to qpdf.
    Result<std::string> range = pageRangeArgument(rangeText);
    if (!range) return range.error();
    tools::Found qpdf = tools::command(tools::qpdfCandidates);
    if (!qpdf.found) return Error{std::string(noQpdf)};
    return tools::run(qpdf.path, pagesArgs(in, out, *range));
}

}  // namespace vellumo::operations
