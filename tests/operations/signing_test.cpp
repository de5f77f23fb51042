// Certificate signing with the real pyHanko, and the real validator's
// verdict on what it signed: a PKCS#12 file made with openssl for the
// suite, the input's bytes kept as the first revision, what the signature
// records, and every way signing can fail.

#include "operations/signing.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "oneshot_fixture.h"

namespace vellumo::operations {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::documents::FormPart;
using testing::documents::textPdf;
using testing::oneshot::systemProgram;

// Where the signer's key, certificate and PKCS#12 files live for the suite.
struct Certificates {
    // Owns the generated files for as long as the suite runs, since p12 paths, the certificate
    // path inside pyhanko.yml and trustConfig all point into it.
    testing::ScratchDir dir;
    std::string error;          // why they could not be made; empty when they were
    std::string p12;            // locked with `password`
    std::string openP12;        // locked with the empty password
    // Holds a space and non-ASCII bytes, so the password has to pass through quoting and encoding
    // unchanged.
    std::string password = "s3cret \xc3\xbc";
    std::string trustConfig;    // a folder whose pyhanko.yml trusts the certificate
};

// Shared by every test in the suite. It is created in SetUpTestSuite and released in
// TearDownTestSuite, and tests only read it.
std::unique_ptr<Certificates> certificates;

// Returns an empty string on success, or otherwise the reason that requirePyhanko reports when it
// skips. The steps must run in order because both PKCS#12 exports read the key and certificate
// that the first step writes.
std::string makeCertificates(Certificates& made) {
    const std::string openssl = systemProgram("openssl");
    // systemProgram gives an empty string when the program is not on the search path.
    if (openssl.empty()) return "openssl is not installed";
    const std::string key = made.dir / "key.pem";
    const std::string cert = made.dir / "cert.pem";
    // The first step makes a self-signed 2048-bit RSA certificate with an unencrypted key
    // (-nodes), valid for two days and marked for digital signatures. The next two steps export
    // the same pair twice: once with the test password and once with the empty password.
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
         "/CN=Vellumo Test Signer", "-addext", "keyUsage=critical,digitalSignature,nonRepudiation"},
        {"pkcs12", "-export", "-inkey", key, "-in", cert, "-out", made.dir / "signer.p12", "-passout",
         "pass:" + made.password},
        {"pkcs12", "-export", "-inkey", key, "-in", cert, "-out", made.dir / "open.p12", "-passout", "pass:"},
    };
    for (const auto& step : steps) {
        const tools::Output ran = tools::runOutput(openssl, step);
        // Stops at the first failing step and reports its name and output, since each later step
        // depends on the files an earlier one writes.
        if (!ran.status.ok()) return "openssl " + step[0] + ": " + ran.text;
    }
    // The PKCS#12 bytes are kept in memory because the tests upload them as form parts, not as
    // paths.
    made.p12 = readFile(made.dir / "signer.p12");
    made.openP12 = readFile(made.dir / "open.p12");
    // The validator reads pyhanko.yml from its working directory.
    made.trustConfig = made.dir / "trust";
    // Defines a validation context that trusts only the generated certificate and makes it the
    // default, so the validator accepts the test signer without extra flags.
    writeFile(made.trustConfig + "/pyhanko.yml", "validation-contexts:\n  test:\n    trust: '" + cert +
                                                     "'\n    trust-replace: true\ndefault-validation-context: test\n");
    return "";
}

// Runs the test from another working directory.
class ScopedCwd {
public:
    // The current directory is captured in the initialiser before the change, so the destructor
    // can always return to it.
    explicit ScopedCwd(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Uses the error_code overload, so a failure to restore the directory is dropped instead of
    // throwing from a destructor.
    ~ScopedCwd() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    // Copying is deleted so that exactly one object restores the directory.
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path previous_;
};

class Signing : public testing::oneshot::OneShotTest {
protected:
    // The certificates are made once for the whole suite. A failure is recorded instead of thrown,
    // so tests that do not need the certificates still run.
    static void SetUpTestSuite() {
        certificates = std::make_unique<Certificates>();
        certificates->error = makeCertificates(*certificates);
    }
    static void TearDownTestSuite() { certificates.reset(); }

    // The real Python with pyHanko, the real validator and the test
    // certificates; the test is skipped without them.
    void requirePyhanko() {
        // There are three separate reasons to skip: certificates that could not be made, a python3
        // that cannot import pyhanko, and no pyhanko program, which signature validation runs.
        if (!certificates->error.empty()) GTEST_SKIP() << certificates->error;
        const std::string python = systemProgram("python3");
        // Imports the module instead of only locating the interpreter, since the signing script
        // needs the library itself.
        if (python.empty() || !tools::runOutput(python, {"-c", "import pyhanko"}).status.ok()) {
            GTEST_SKIP() << "pyHanko is not installed for python3";
        }
        if (systemProgram("pyhanko").empty()) GTEST_SKIP() << "the pyhanko program is not installed";
    }

    // The query is appended to the path, so tests can also send fields through the URL as well as
    // through the form.
    testing::documents::Called sign(const std::vector<FormPart>& parts, const std::string& query = "") {
        return call(certificateSign, "/sign/certificate" + query, testing::documents::formBody(parts),
                    testing::documents::formType());
    }

    // The caller's extra fields come first, followed by the three parts the handler needs. The
    // password is sent as a plain field with no file name.
    std::vector<FormPart> request(const std::string& pdf, const std::string& p12, const std::string& password,
                                  std::vector<FormPart> fields = {}) {
        fields.push_back({"pdf", "report.pdf", pdf});
        fields.push_back({"certificate", "signer.p12", p12});
        fields.push_back({"password", std::nullopt, password});
        return fields;
    }

    // What the validator says of `pdf`, run where pyhanko.yml trusts the
    // test certificate.
    testing::documents::Called validate(const std::string& pdf) {
        // The working directory is changed only for the duration of this call, and the guard
        // restores it when validate returns.
        ScopedCwd trusting(certificates->trustConfig);
        return call(verifySignature, "/verify", testing::documents::formBody({{"file", "checked.pdf", pdf}}),
                    testing::documents::formType());
    }

    // The signature dictionary of the one signature in `pdf`, and the name
    // of its field, as qpdf reads them.
    struct Signature {
        json::Object dictionary;
        std::string field;
    };
    // Runs qpdf's JSON dump and walks the object map held in the second element of its "qpdf"
    // array. It records a failure and returns nothing when qpdf fails or its output does not
    // decode.
    std::optional<Signature> signatureIn(const std::string& pdf) {
        const tools::Output shown = tools::runOutput(systemProgram("qpdf"), {"--json", "--json-key=qpdf", pdf});
        Result<jmap> parsed = json::decodeFirstObject(shown.text);
        if (!shown.status.ok() || !parsed) {
            ADD_FAILURE() << shown.text.substr(0, 500);
            return std::nullopt;
        }
        std::optional<Signature> found;
        const json::Array& qpdf = parsed->at("qpdf").asArray();
        int signatures = 0;
        for (const auto& [name, object] : qpdf.at(1).asObject()) {
            // An object without a "value" member is read as an empty dictionary, so it matches
            // neither test below.
            const json::Object& value = object.asObject().count("value") ? object.asObject().at("value").asObject()
                                                                          : json::Object{};
            // Names appear in qpdf's JSON as strings that keep their leading slash, so "/Sig" is
            // compared as text.
            auto is = [&value](const char* key, const char* want) {
                return value.count(key) && value.at(key).asString() == want;
            };
            // The /Type /Sig object is the signature dictionary and the /FT /Sig object is its
            // form field. Either may come first in the map, so whichever comes first creates
            // `found`.
            if (is("/Type", "/Sig")) {
                ++signatures;
                if (!found) found.emplace();
                found->dictionary = value;
            }
            if (is("/FT", "/Sig")) {
                if (!found) found.emplace();
                found->field = value.count("/T") ? value.at("/T").asString() : "";
            }
        }
        // Counts the signature dictionaries, so a file with two signatures fails here instead of
        // quietly keeping the last one seen.
        EXPECT_EQ(signatures, 1);
        return found;
    }
};

TEST_F(Signing, RealSignatureKeepsTheInputAndValidates) {
    requirePyhanko();
    // Logs each python3 invocation, so the arguments it received can be checked below.
    recordingRuns("python3");
    const std::string pdf = textPdf({"Contract"});
    // All four optional text fields are set, with non-ASCII bytes in the name, to show that each
    // one reaches the signature dictionary intact.
    const std::vector<FormPart> fields = {{"name", std::nullopt, "Ana M\xc3\xbcller"},
                                          {"reason", std::nullopt, "Approval"},
                                          {"location", std::nullopt, "Lisbon"},
                                          {"contact", std::nullopt, "ana@example.com"}};

    const auto called = sign(request(pdf, certificates->p12, certificates->password, fields));

    const std::string download = expectDownload(called, "signed-report.pdf");
    // An incremental update: the input, unchanged, then the signature.
    EXPECT_TRUE(called.reply.body.starts_with(pdf));
    // Only the starting bytes and a greater length are checked; what follows the input is left to
    // qpdf and the validator below.
    EXPECT_GT(called.reply.body.size(), pdf.size());

    // The signing script lands in the work directory under a name with eight random hex digits.
    // Its text must equal signingScript(), and its mode must let only the owner read and write it.
    const std::vector<std::string> scripts = workNames("pyhanko-sign-");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(std::regex_match(scripts[0], std::regex("pyhanko-sign-[0-9a-f]{8}\\.py"))) << scripts[0];
    const std::string script = ws.join(scripts[0]);
    EXPECT_EQ(readFile(script), signingScript());
    EXPECT_EQ(fileMode(script), 0600);
    // The signed output stays in the work directory, and its bytes are exactly what was
    // downloaded.
    const std::vector<std::string> outs = workNames("certificate-signed-");
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(readFile(ws.join(outs[0])), called.reply.body);

    // The password reaches the script on its standard input only.
    const auto runs = runsOf("python3");
    // The argument order is: script, uploaded PDF, output path, uploaded certificate, then name,
    // reason, location and contact. The password is not among them.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{script, uploadOf("report.pdf"), ws.join(outs[0]),
                                                 uploadOf("signer.p12"), "Ana M\xc3\xbcller", "Approval", "Lisbon",
                                                 "ana@example.com"}));
    // Checks every argument for a prefix of the password.
    for (const std::string& arg : runs[0]) EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;

    const auto signature = signatureIn(download);
    ASSERT_TRUE(signature.has_value());
    // qpdf's JSON writes text strings with a "u:" prefix, so every expected value carries it.
    EXPECT_EQ(signature->field, "u:VellumoSignature");
    const json::Object& recorded = signature->dictionary;
    EXPECT_EQ(recorded.at("/Name").asString(), "u:Ana M\xc3\xbcller");
    EXPECT_EQ(recorded.at("/Reason").asString(), "u:Approval");
    EXPECT_EQ(recorded.at("/Location").asString(), "u:Lisbon");
    EXPECT_EQ(recorded.at("/ContactInfo").asString(), "u:ana@example.com");

    // This is the real verifySignature running the real pyhanko, from the folder whose
    // configuration trusts only the generated certificate.
    const auto verdict = validate(called.reply.body);
    EXPECT_EQ(verdict.reply.status, 200);
    // Checked on the raw reply so that the key order and the true value are both pinned, before
    // the reply is decoded for the report.
    EXPECT_TRUE(verdict.reply.body.starts_with("{\"ok\":true,\"output\":\"")) << verdict.reply.body;
    const Result<jmap> reply = json::decodeFirstObject(verdict.reply.body);
    ASSERT_TRUE(reply.ok());
    const std::string report = reply->at("output").asString();
    EXPECT_NE(report.find("VellumoSignature"), std::string::npos) << report;
    EXPECT_NE(report.find("The signature is judged VALID"), std::string::npos) << report;
    // Signing only produces a download; it opens no document in the workspace.
    expectNoDocument();
}

TEST_F(Signing, EmptyTextFieldsAreLeftOutOfTheSignature) {
    requirePyhanko();
    struct Case {
        std::string name;
        std::vector<FormPart> fields;
    };
    // Fields sent as empty strings and fields not sent at all must give the same result: none of
    // the four optional keys appears in the signature dictionary.
    const std::vector<Case> cases = {
        {"fields sent empty",
         {{"name", std::nullopt, ""}, {"reason", std::nullopt, ""}, {"location", std::nullopt, ""},
          {"contact", std::nullopt, ""}}},
        {"fields not sent", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file locked with the empty password opens without a passphrase.
        const auto called = sign(request(textPdf({"Plain"}), certificates->openP12, "", c.fields));
        const std::string download = expectDownload(called, "signed-report.pdf");
        const auto signature = signatureIn(download);
        ASSERT_TRUE(signature.has_value());
        EXPECT_EQ(signature->field, "u:VellumoSignature");
        for (const char* key : {"/Name", "/Reason", "/Location", "/ContactInfo"}) {
            EXPECT_EQ(signature->dictionary.count(key), 0u) << key;
        }
        // /ByteRange is present in every signature dictionary, so finding it here shows the right
        // dictionary was read even though the optional keys are absent.
        EXPECT_EQ(signature->dictionary.count("/ByteRange"), 1u);
    }
}

TEST_F(Signing, ValidatorVerdictOnAChangedAndAnUnsignedFile) {
    requirePyhanko();
    const auto called = sign(request(textPdf({"Contract"}), certificates->p12, certificates->password));
    // Asserted because the tampering below needs a signed file to work on.
    ASSERT_EQ(called.reply.status, 200) << called.reply.body;

    // One byte of the signed content changed after signing.
    std::string changed = called.reply.body;
    // Relies on textPdf writing the page text as the literal (Contract). Changing one letter
    // alters signed bytes but keeps the file length, so only the digest check can catch it; the
    // assert below stops the test if the literal is not found.
    const std::size_t word = changed.find("(Contract)");
    ASSERT_NE(word, std::string::npos);
    changed[word + 1] = 'K';
    const auto tampered = validate(changed);
    // An invalid signature is still a 200 reply; the verdict is carried by ok being false and by
    // the report text.
    EXPECT_EQ(tampered.reply.status, 200);
    const Result<jmap> tamperedReply = json::decodeFirstObject(tampered.reply.body);
    ASSERT_TRUE(tamperedReply.ok()) << tampered.reply.body;
    EXPECT_FALSE(tamperedReply->at("ok").asBool());
    const std::string report = tamperedReply->at("output").asString();
    EXPECT_NE(report.find("VellumoSignature"), std::string::npos) << report;
    EXPECT_NE(report.find("The signature is judged INVALID"), std::string::npos) << report;

    // No signature: nothing to judge, and the validator is content.
    const auto plain = validate(textPdf({"Contract"}));
    EXPECT_EQ(plain.reply.status, 200);
    const Result<jmap> unsignedReply = json::decodeFirstObject(plain.reply.body);
    ASSERT_TRUE(unsignedReply.ok()) << plain.reply.body;
    // A file with no signature reports ok true, and its report names no signature field.
    EXPECT_TRUE(unsignedReply->at("ok").asBool()) << plain.reply.body;
    EXPECT_EQ(unsignedReply->at("output").asString().find("VellumoSignature"), std::string::npos);
}

TEST_F(Signing, WrongPasswordOrNoPyhankoAnswers501WithTheExitStatusOnly) {
    requirePyhanko();
    // A wrong password makes the script exit with status 1. The reply is 501 and gives only the
    // exit status, not the script's output.
    const auto wrong = sign(request(textPdf({"Contract"}), certificates->p12, "not the password"));
    EXPECT_EQ(wrong.reply.status, 501);
    EXPECT_EQ(wrong.reply.body, errorReply("certificate signing requires pyHanko: exit status 1"));
    // Nothing half-written is left where the signed file would have gone.
    EXPECT_EQ(workNames("certificate-signed-"), std::vector<std::string>{});

    // An interpreter that does not see pyHanko: -S leaves out the folders
    // packages are installed in.
    const std::string python = systemProgram("python3");
    // The wrapper still runs the real interpreter, so the script starts but cannot import pyHanko,
    // and fails with the same status and message as a wrong password.
    fake("python3", "exec '" + python + "' -S \"$@\"");
    const auto noLibrary = sign(request(textPdf({"Contract"}), certificates->p12, certificates->password));
    EXPECT_EQ(noLibrary.reply.status, 501);
    EXPECT_EQ(noLibrary.reply.body, errorReply("certificate signing requires pyHanko: exit status 1"));
    expectNoDocument();
}

TEST_F(Signing, PasswordGoesThroughStandardInputOnly) {
    // A recording interpreter: its arguments, its environment and what
    // arrives on its standard input.
    const std::string env = scratch / "env";
    const std::string input = scratch / "stdin";
    // The fake writes its environment and its standard input to files and then exits 1, so the
    // handler answers 501 and the test can inspect everything the interpreter was given.
    recordingRuns("python3", "env > '" + env + "'\ncat > '" + input + "'\nexit 1");
    // The explicit length of 11 keeps the embedded NUL and the byte after it. The password also
    // holds quotes, a newline and non-ASCII bytes.
    const std::string password = std::string("p\xc3\xa4ss \"w\"\n\0x", 11);

    // Neither the PDF nor the certificate is real, since the fake never reads them. The name in
    // the query wins over the name in the form, the location comes only from the query, and the
    // contact, sent nowhere, arrives as an empty argument.
    const auto called = sign(request("%PDF-1.4 not really", "PKCS12", password,
                                     {{"name", std::nullopt, "From form"}, {"reason", std::nullopt, "Because"}}),
                             "?name=From%20query&location=Here");

    EXPECT_EQ(called.reply.status, 501);
    EXPECT_EQ(readFile(input), password);
    const auto runs = runsOf("python3");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 8u);
    // Arguments 4 to 7 are the four text fields in the order name, reason, location, contact.
    EXPECT_EQ(std::vector<std::string>(runs[0].begin() + 4, runs[0].end()),
              (std::vector<std::string>{"From query", "Because", "Here", ""}));
    // A fragment from the middle of the password is searched for in every argument, in the
    // environment and in every file of the work directory.
    for (const std::string& arg : runs[0]) EXPECT_EQ(arg.find("ss \"w\""), std::string::npos) << arg;
    EXPECT_EQ(readFile(env).find("ss \"w\""), std::string::npos);
    // Directories are skipped, since only files are read.
    for (const std::string& name : workNames("")) {
        if (!std::filesystem::is_directory(ws.join(name))) {
            EXPECT_EQ(readFile(ws.join(name)).find("ss \"w\""), std::string::npos) << name;
        }
    }
}

TEST_F(Signing, UnreadableUploadsAndNoPython) {
    struct Case {
        std::string name;
        std::vector<FormPart> parts;
        int status;
        std::string message;
    };
    // Without a pdf part, or with the certificate sent as text instead of a file, the reply is
    // 400. With both uploads present but no python3 to be found, the reply is 501.
    const std::vector<Case> cases = {
        {"no pdf", {{"certificate", "signer.p12", "PKCS12"}}, 400, "http: no such file"},
        {"no certificate", {{"pdf", "report.pdf", textPdf({"P"})}, {"certificate", std::nullopt, "as text"}}, 400,
         "http: no such file"},
        {"no python", {{"pdf", "report.pdf", textPdf({"P"})}, {"certificate", "signer.p12", "PKCS12"}}, 501,
         "Python is not installed"},
    };
    // The search path then holds only the scratch folder, so python3 cannot be found.
    onlyScratchOnPath();
    for (const Case& c : cases) {
        const auto called = sign(c.parts);
        EXPECT_EQ(called.reply.status, c.status) << c.name;
        EXPECT_EQ(called.reply.body, errorReply(c.message)) << c.name;
    }
    // Both uploads were stored before Python was looked for; no script was.
    EXPECT_FALSE(uploadOf("report.pdf").empty());
    EXPECT_FALSE(uploadOf("signer.p12").empty());
    EXPECT_EQ(workNames("pyhanko-sign-"), std::vector<std::string>{});

    // A JSON body is refused with 400 for its Content-Type.
    const auto notMultipart = call(certificateSign, "/sign/certificate", "{}", "application/json");
    EXPECT_EQ(notMultipart.reply.status, 400);
    EXPECT_EQ(notMultipart.reply.body, errorReply("request Content-Type isn't multipart/form-data"));
}

}  // namespace
}  // namespace vellumo::operations
