/*
 * Builds the router that maps every local URL to its handler. Three helpers stack wrappers in a
 * fixed order: open adds only cors, api also checks the token inside cors, and doc also passes the
 * shared workspace. Each lambda holds `context` by reference, so the context must outlive the
 * router.
 */
#include "service/routes.h"

#include "service/desktop_page.h"
#include "service/health.h"
#include "service/origin.h"
#include "service/site.h"
#include "service/token.h"
#include "operations/conversions.h"
#include "operations/merge.h"
#include "operations/office.h"
#include "operations/page_sets.h"
#include "operations/process_upload.h"
#include "operations/qpdf_edits.h"
#include "operations/signing.h"
#include "operations/split.h"
#include "workspace/document_handlers.h"

namespace vellumo::service {

namespace {

using WorkspaceHandler = void (*)(http::ResponseWriter&, http::Request&, workspace::Workspace&);

}  // namespace

http::Router routes(const Context& context) {
    http::Router router;
    // The handlers capture ctx by reference, not by copy.
    const auto& ctx = context;
    // API routes are readable cross-origin only by allowed pages, and every
    // one but pairing serves only holders of the access token.
    auto open = [&router](std::string path, http::Handler handler) {
        router.handle(std::move(path), cors(std::move(handler)));
    };
    auto api = [&router, &ctx](std::string path, http::Handler handler) {
        // cors is the outermost layer, so a pre-flight gets its 204 or 403 before requireAuth
        // could refuse it for lacking a token. A 401 from requireAuth still carries the allow
        // headers, so the page can read it.
        router.handle(std::move(path), cors([&ctx, handler = std::move(handler)](auto& w, auto& r) {
                          if (requireAuth(w, r, ctx.accessToken)) handler(w, r);
                      }));
    };
    // Workspace handlers are plain function pointers; this adapter passes them ctx.workspace after
    // the token check.
    auto doc = [&api, &ctx](std::string path, WorkspaceHandler handler) {
        api(std::move(path), [&ctx, handler](auto& w, auto& r) { handler(w, r, ctx.workspace); });
    };

    // The workspace page carries the token itself; it is neither gated nor
    // readable cross-origin.
    router.handle("/desktop/", [&ctx](auto& w, auto& r) { staticApp(w, r, ctx.accessToken); });
    // Uses open rather than api, because a page must reach pairing before it holds the token.
    open("/pair", [&ctx](auto& w, auto& r) { pair(w, r, ctx); });
    // The same health handler is served under two paths, both token-gated.
    api("/health", health);
    api("/local-api/health", health);
    doc("/local-api/info", workspace::infoHandler);
    doc("/local-api/open", workspace::openHandler);
    doc("/local-api/document", workspace::documentHandler);
    doc("/local-api/download", workspace::downloadHandler);
    doc("/local-api/undo", workspace::undoHandler);
    doc("/local-api/rotate", operations::rotateHandler);
    doc("/local-api/reorder", operations::reorderHandler);
    doc("/local-api/delete", operations::deleteHandler);
    doc("/local-api/extract", operations::extractHandler);
    doc("/local-api/merge", operations::mergeHandler);
    doc("/local-api/split", operations::splitHandler);
    doc("/local-api/compress", operations::compressHandler);
    doc("/local-api/repair", operations::repairHandler);
    doc("/local-api/ocr", operations::ocrHandler);
    doc("/local-api/pdfa", operations::pdfaHandler);
    doc("/local-api/protect", operations::protectHandler);
    doc("/local-api/unlock", operations::unlockHandler);
    doc("/local-api/office-to-pdf", operations::officeHandler);
    // Registers one "/process/<action>" route per entry. The action is captured by value, and each
    // route hands it to processUpload.
    for (std::string_view action : operations::processActions) {
        api("/process/" + std::string(action), [&ctx, action](auto& w, auto& r) {
            operations::processUpload(w, r, ctx.workspace, action);
        });
    }
    doc("/sign/certificate", operations::certificateSign);
    doc("/verify", operations::verifySignature);

    // Every path no other route takes belongs to the website.
    router.handle("/", siteHandler());
    // Returned by value; the handlers inside still refer to `context`.
    return router;
}

}  // namespace vellumo::service
