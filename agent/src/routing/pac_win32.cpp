#include <winsock2.h>

#include "pac.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install_dir.h"
#include "log.h"
#include "pac_script.h"

namespace {

constexpr int kReceivePiece = 2048;
constexpr DWORD kCopyPiece = 4096;
// The script host is told to stop after 2 seconds; not every one does, so the agent
// ends it itself when its start-up and those seconds are long past.
constexpr DWORD kScriptDeadlineMs = 8000;
// The whole download, connect to last byte: a server that sends a byte now and then
// must not hold start-up (and the agent's listener) for long.
constexpr DWORD kDownloadDeadlineMs = 20000;
// Scripts are a few kilobytes; a larger file is not a proxy script, and every
// evaluation would copy it.
constexpr uint64_t kScriptSizeLimit = 1024 * 1024;
// The script host's output collected per evaluation; output that fills it is no answer.
constexpr uint32_t kOutputSize = 2048;

PacAnswerCache AnswerCache;
volatile LONG ScriptCounter = 0;

std::string InstallFolder() {
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    return std::string(programFiles) + "\\Brennic\\Pelorin\\";
}

std::string TemplatePath() {
    return InstallFolder() + "autoconfig";
}

std::string ScriptPath() {
    return InstallFolder() + "autoconfig.js";
}

class File {
public:
    explicit File(HANDLE handle) : handle_(handle) {}
    ~File() {
        if (is_open()) CloseHandle(handle_);
    }
    File(File &&other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool Write(std::string_view bytes) {
        DWORD written = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

private:
    HANDLE handle_;
};

File OpenForReading(const std::string &path) {
    return File(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// An existing file, written from its end.
File OpenForAppending(const std::string &path) {
    File file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.is_open()) SetFilePointer(file.get(), 0, nullptr, FILE_END);
    return file;
}

// Copies the whole of from into to, kCopyPiece bytes a read.
bool CopyBytes(const File &from, File &to) {
    char buffer[kCopyPiece];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from.get(), buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!to.Write(std::string_view(buffer, got))) return false;
    }
}

class Socket {
public:
    Socket() : s_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    SOCKET get() const { return s_; }

private:
    SOCKET s_;
};

// Milliseconds left before the deadline that started at start; 0 once it has passed.
DWORD Remaining(DWORD start, DWORD deadlineMs) {
    const DWORD spent = GetTickCount() - start;  // differences survive the wrap
    return spent >= deadlineMs ? 0 : deadlineMs - spent;
}

// Waits until the socket is readable (or writable) within the deadline.
bool WaitReady(SOCKET s, bool forWrite, DWORD start, DWORD deadlineMs) {
    const DWORD left = Remaining(start, deadlineMs);
    if (left == 0) return false;
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    return select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &wait) > 0 &&
           FD_ISSET(s, &ready);
}

// Connects the non-blocking socket within the deadline.
bool ConnectBy(SOCKET s, const sockaddr_in &to, DWORD start, DWORD deadlineMs) {
    if (connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) return true;
    return WSAGetLastError() == WSAEWOULDBLOCK && WaitReady(s, true, start, deadlineMs);
}

bool SendBy(SOCKET s, std::string_view bytes, DWORD start, DWORD deadlineMs) {
    while (!bytes.empty()) {
        const int sent = send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK && WaitReady(s, true, start, deadlineMs))
            continue;
        return false;
    }
    return true;
}

// Appends the script that the server at address answers with 200 to the script file,
// within one deadline for the whole download.
bool DownloadInto(const PacAddress &address) {
    const DWORD start = GetTickCount();
    Socket server;
    hostent *found = gethostbyname(address.host.c_str());
    if (!found || !found->h_addr_list[0]) {
        debug_trace("gethostbyname");
        return false;
    }
    File script = OpenForAppending(ScriptPath());
    if (!script.is_open()) {
        debug_trace("Fail to open file errno=%lu", GetLastError());
        return false;
    }
    if (!script.Write("\r\n\r\n")) {
        debug_trace("Fail to write file errno=%lu", GetLastError());
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(std::atoi(address.port.c_str())));
    std::memcpy(&to.sin_addr, found->h_addr_list[0], sizeof to.sin_addr);
    u_long nonBlocking = 1;
    if (server.get() == INVALID_SOCKET || ioctlsocket(server.get(), FIONBIO, &nonBlocking) == SOCKET_ERROR ||
        !ConnectBy(server.get(), to, start, kDownloadDeadlineMs)) {
        debug_trace("connect script server failed");
        return false;
    }
    if (!SendBy(server.get(), PacRequest(address), start, kDownloadDeadlineMs)) {
        debug_trace("send error");
        return false;
    }
    PacAnswerReader reader;
    uint64_t kept = 0;
    char piece[kReceivePiece];
    for (;;) {
        if (!WaitReady(server.get(), false, start, kDownloadDeadlineMs)) {
            debug_trace("script download took too long");
            return false;
        }
        const int got = recv(server.get(), piece, sizeof piece, 0);
        if (got == 0) break;
        if (got < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
            debug_trace("write file error");
            return false;
        }
        const std::string_view body = reader.Feed(std::string_view(piece, static_cast<size_t>(got)));
        if (reader.HeaderComplete() && !reader.Accepted()) break;
        kept += body.size();
        if (kept > kScriptSizeLimit) {
            debug_trace("script larger than %lu bytes", static_cast<unsigned long>(kScriptSizeLimit));
            return false;
        }
        if (!body.empty() && !script.Write(body)) {
            debug_trace("write file error");
            return false;
        }
    }
    if (!reader.Accepted()) {
        // Only a script the server answered with 200 is ever run.
        debug_trace("script server answer not 200");
        return false;
    }
    return true;
}

// The child with the given standard handles, hidden; its process id, or -1.
DWORD StartHiddenChild(const char *command, HANDLE input, HANDLE output, HANDLE error) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    std::string line = command;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process))
        return static_cast<DWORD>(-1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

// A pipe whose child end is inheritable and whose agent end is not.
bool MakePipe(bool childReads, HANDLE *agentEnd, HANDLE *childEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    HANDLE inheritableAgentEnd = childReads ? writeEnd : readEnd;
    *childEnd = childReads ? readEnd : writeEnd;
    if (!DuplicateHandle(GetCurrentProcess(), inheritableAgentEnd, GetCurrentProcess(), agentEnd, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }
    CloseHandle(inheritableAgentEnd);
    return true;
}

void CloseIfSet(HANDLE &handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// Appends what the pipe holds now, without waiting, up to maxSize - 1 bytes.
void DrainPipe(HANDLE pipe, CommandStream *stream, uint32_t maxSize, char *buffer, uint32_t chunkSize) {
    if (!pipe || !stream) return;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, chunkSize), &got, nullptr) || got == 0) return;
        const uint32_t room = maxSize - 1 - stream->length;
        const uint32_t kept = std::min<uint32_t>(got, room);
        std::memcpy(stream->data + stream->length, buffer, kept);
        stream->length += kept;
        stream->data[stream->length] = '\0';
        debug_trace("Read out=%.*s", static_cast<int>(kept), buffer);
    }
}

}  // namespace

DWORD bspawn_child(SpawnFunction spawn, const char *command, HANDLE *stdinOut, HANDLE *stdoutOut, HANDLE *stderrOut) {
    HANDLE agentEnds[3] = {}, childEnds[3] = {};
    HANDLE *outs[3] = {stdinOut, stdoutOut, stderrOut};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        if (outs[i]) ok = MakePipe(i == 0, &agentEnds[i], &childEnds[i]);
    DWORD processId = 0;
    if (ok) {
        processId = spawn(command, childEnds[0], childEnds[1], childEnds[2]);
        if (processId == static_cast<DWORD>(-1)) processId = 0;
    }
    for (int i = 0; i < 3; ++i) {
        CloseIfSet(childEnds[i]);
        if (processId == 0) CloseIfSet(agentEnds[i]);
        if (outs[i]) *outs[i] = agentEnds[i];
    }
    return processId;
}

int GetCommandResult(const char *command, const CommandStream *input, CommandStream *output, CommandStream *error,
                     uint32_t maxSize, uint32_t chunkSize, DWORD deadlineMs) {
    std::string buffer(chunkSize, '\0');
    CommandStream *streams[2] = {output, error};
    for (int i = 0; i < 2; ++i) {
        if (!streams[i]) continue;
        streams[i]->length = 0;
        streams[i]->data = static_cast<char *>(std::calloc(maxSize, 1));
        if (!streams[i]->data) {
            if (i == 1 && output) std::free(output->data);
            return i == 0 ? -2 : -3;
        }
    }
    HANDLE in = nullptr, out = nullptr, err = nullptr;
    const DWORD processId =
        bspawn_child(StartHiddenChild, command, input ? &in : nullptr, output ? &out : nullptr, error ? &err : nullptr);
    if (processId == 0) {
        debug_trace("bspawn_child failed");
        for (CommandStream *stream : streams)
            if (stream) std::free(stream->data), stream->data = nullptr;
        return -1;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (input && in) {
        DWORD written = 0;
        WriteFile(in, input->data, input->length, &written, nullptr);
    }
    CloseIfSet(in);
    bool ended = false;
    const DWORD started = GetTickCount();
    while (process) {
        DrainPipe(out, output, maxSize, buffer.data(), chunkSize);
        DrainPipe(err, error, maxSize, buffer.data(), chunkSize);
        if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) break;
        if (GetTickCount() - started >= deadlineMs) {
            TerminateProcess(process, 1);
            ended = true;
            break;
        }
    }
    // What the child wrote just before it exited.
    DrainPipe(out, output, maxSize, buffer.data(), chunkSize);
    DrainPipe(err, error, maxSize, buffer.data(), chunkSize);
    CloseIfSet(out);
    CloseIfSet(err);
    if (process) CloseHandle(process);
    return ended ? -1 : 0;
}

int pac_download(const char *url) {
    const auto address = SplitPacAddress(url ? url : "");
    if (!address) {
        debug_trace("Token error");
        return -1;
    }
    CopyFileA(TemplatePath().c_str(), ScriptPath().c_str(), FALSE);
    return DownloadInto(*address) ? 0 : -1;
}

int pac_copy_local(const char *path) {
    const std::string script = ScriptPath(), templatePath = TemplatePath();
    CopyFileA(templatePath.c_str(), script.c_str(), FALSE);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesA(templatePath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;
    File local = OpenForReading(path);
    File templateFile = OpenForReading(templatePath);
    File out(CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Every one of the three must open: a missing source is no script.
    if (!local.is_open() || !templateFile.is_open() || !out.is_open()) {
        debug_trace("Fail to open file errno=%lu", GetLastError());
        return -1;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(local.get(), &size) || static_cast<uint64_t>(size.QuadPart) > kScriptSizeLimit) {
        debug_trace("script larger than %lu bytes", static_cast<unsigned long>(kScriptSizeLimit));
        return 0;
    }
    if (!CopyBytes(templateFile, out) || !CopyBytes(local, out)) {
        debug_trace("Fail to write file errno=%lu", GetLastError());
        return 0;
    }
    SetEndOfFile(out.get());
    return 1;
}

bool FetchAutoConfigScript(const std::string &url) {
    return pac_download(url.c_str()) == 0 || pac_copy_local(url.c_str()) == 1;
}

void pac_cache_init() {
    AnswerCache.Clear();
}

void pac_cache_free() {
    AnswerCache.Clear();
}

namespace {

// The answer into the caller's area; one that does not fit is no answer, never a cut one.
int CopyAnswer(const std::string &text, char *answer, size_t answerSize) {
    if (answerSize == 0 || text.size() >= answerSize) {
        debug_trace("answer longer than %lu bytes", static_cast<unsigned long>(answerSize));
        if (answerSize) answer[0] = '\0';
        return -1;
    }
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return 0;
}

}  // namespace

int pac_find_proxy(const char *url, const char *host, char *answer, size_t answerSize) {
    if (const auto cached = AnswerCache.Find(host)) return CopyAnswer(*cached, answer, answerSize);
    debug_trace("ExecuteScript");
    return ExecuteScript(url, host, answer, answerSize);
}

int ExecuteScript(const char *url, const char *host, char *answer, size_t answerSize) {
    char name[64];
    // The counter keeps two evaluations of one tick apart.
    std::snprintf(name, sizeof name, "%lu_%ld.js", GetTickCount(), InterlockedIncrement(&ScriptCounter));
    const std::string temporary = InstallFolder() + name;
    if (!CopyFileA(ScriptPath().c_str(), temporary.c_str(), FALSE)) {
        debug_trace("copy file  failed %lu", GetLastError());
        return -1;
    }
    {
        File copy = OpenForAppending(temporary);
        if (!copy.is_open() || !copy.Write(PacEvaluationLines(url, host))) {
            debug_trace("File open failed errno=%lu", GetLastError());
            DeleteFileA(temporary.c_str());
            return -1;
        }
    }
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string command =
        std::string(windows) + "\\system32\\cscript.exe \"" + temporary + "\" //E:jscript //T:2 //nologo";
    debug_trace("CSript path =%s", command.c_str());
    CommandStream output{};
    if (GetCommandResult(command.c_str(), nullptr, &output, nullptr, kOutputSize, 512, kScriptDeadlineMs) != 0) {
        debug_trace("GetCommandResult failed");
        std::free(output.data);
        DeleteFileA(temporary.c_str());
        return -1;
    }
    DeleteFileA(temporary.c_str());
    debug_trace("out =%s", output.data);
    const auto result = PacAnswerFromOutput(std::string_view(output.data, output.length), kOutputSize);
    std::free(output.data);
    if (!result) {
        debug_trace("script output too long");
        return -1;
    }
    AnswerCache.Add(host, *result);
    if (CopyAnswer(*result, answer, answerSize) != 0) return -1;
    debug_trace("ExecuteScript success method=%d", 0);
    return 0;
}

std::string AutoConfigAnswer(std::string_view url, std::string_view host) {
    char answer[kAnswerSize] = "";
    if (pac_find_proxy(std::string(url).c_str(), std::string(host).c_str(), answer, sizeof answer) != 0) return {};
    return answer;
}
