// The workspace window on Windows: Microsoft Edge in its application-window
// mode when it is installed in one of the program folders, else whatever
// browser the user chose, through the URL protocol handler.

#include "platform/window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vellumo::platform {
namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

// The variable's value; empty when it is unset.
std::wstring environmentValue(const wchar_t* name) {
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    while (size > 0) {
        std::wstring value(size, L'\0');
        const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
        if (got == 0) return {};
        if (got < size) {
            value.resize(got);
            return value;
        }
        // It grew in between; `got` is the size it needs now.
        size = got;
    }
    return {};
}

// `base` and the elements joined with backslashes. An empty base leaves a
// path relative to the working directory, and a bare drive ("C:") stays
// relative to that drive's current directory, as the system's own joining
// does.
std::wstring joinPath(const std::wstring& base, std::initializer_list<const wchar_t*> elements) {
    std::wstring path = base;
    for (const wchar_t* element : elements) {
        const bool bareDrive = path.size() == 2 && path[1] == L':';
        if (!path.empty() && !bareDrive && path.back() != L'\\' && path.back() != L'/') path += L'\\';
        path += element;
    }
    return path;
}

// Succeeds when the file system can tell us about the path at all.
bool exists(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

// A file in the system directory, so that a program of the same name in the
// working directory can never stand in for it.
std::wstring systemProgram(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return name;
    return joinPath(std::wstring(buffer, length), {name});
}

// One argument as the C runtime's command-line parser (CommandLineToArgvW)
// reads it back unchanged: quoted when it is empty or holds white space;
// backslashes doubled where they precede a quote, and quotes escaped.
std::wstring quoteArgument(const std::wstring& arg) {
    if (arg.empty()) return L"\"\"";
    bool needsBackslash = false;
    bool hasSpace = false;
    for (wchar_t c : arg) {
        if (c == L'"' || c == L'\\') needsBackslash = true;
        if (c == L' ' || c == L'\t') hasSpace = true;
    }
    if (!needsBackslash && !hasSpace) return arg;
    if (!needsBackslash) return L"\"" + arg + L"\"";

    std::wstring out;
    if (hasSpace) out += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
        } else {
            if (c == L'"') {
                out.append(slashes, L'\\');
                out += L'\\';
            }
            slashes = 0;
        }
        out += c;
    }
    if (hasSpace) {
        // Trailing backslashes would otherwise escape the closing quote.
        out.append(slashes, L'\\');
        out += L'"';
    }
    return out;
}

// The program name is read up to the closing quote with no escapes at all;
// a path cannot hold a quote, so quoting it always is safe.
std::wstring quoteProgram(const std::wstring& program) { return L"\"" + program + L"\""; }

// Starts `program` and lets it go: no handle of ours is inherited (the
// listening socket stays ours alone), and the process and thread handles are
// closed at once, so nothing waits for it or keeps it around.
void launch(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring commandLine = quoteProgram(program);
    for (const std::wstring& arg : args) {
        commandLine += L' ';
        commandLine += quoteArgument(arg);
    }
    // CreateProcessW may write into the command line it is given.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A new process group keeps a Ctrl+C in our console away from it.
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup, &process)) {
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

void openWindow(const std::string& url) {
    const std::wstring address = widen(url);
    const std::wstring edgeCandidates[] = {
        joinPath(environmentValue(L"ProgramFiles(x86)"), {L"Microsoft", L"Edge", L"Application", L"msedge.exe"}),
        joinPath(environmentValue(L"ProgramFiles"), {L"Microsoft", L"Edge", L"Application", L"msedge.exe"}),
    };
    for (const std::wstring& edge : edgeCandidates) {
        if (!exists(edge)) continue;
        // Whether or not it starts, this is the one attempt: a broken Edge
        // does not lead to the other folder's copy or to the default browser.
        launch(edge, {L"--app=" + address, L"--start-maximized", L"--no-first-run"});
        return;
    }
    launch(systemProgram(L"rundll32.exe"), {L"url.dll,FileProtocolHandler", address});
}

}  // namespace vellumo::platform
