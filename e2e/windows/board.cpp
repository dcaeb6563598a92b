// A stand-in for the boards that start the Windows door, each handing it the
// caller's line its own way:
//
//   board pipes DOOR [ARGUMENT...]
//       Two inherited anonymous pipes as the door's standard input and
//       output, relayed to the board's own; when the board's input ends (the
//       caller hangs up) it stops relaying and keeps both pipes open, waiting
//       for the door with no limit (as WWIV 5 for Windows does since 5.7.1).
//   board one-pipe DOOR [ARGUMENT...]
//       The same, with the door's standard error the pipe of its output, as
//       WWIV 5 hands a door one line for all three.
//   board socket DOOR [ARGUMENT...]
//       Accepts one caller on a loopback TCP port (written as "port N" on
//       standard output) and gives the door the accepted socket as its
//       standard input and output (as WWIV for Windows did before 5.7.1).
//   board door32 TEMPLATE DROP_FILE inherit|none DOOR [ARGUMENT...]
//       Accepts one caller the same way, makes the socket inheritable and
//       writes DROP_FILE from TEMPLATE with "%H" as the socket's handle (as a
//       DOOR32.SYS host does); the door's standard handles are the board's
//       own (inherit) or none at all.
//
// The board ends with the door's exit status.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "board: %s failed (%lu)\n", what, GetLastError());
  return 125;
}

// The door's command line from the board's arguments, each quoted.
std::string command_line(int count, char** arguments) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ' ';
    line += '"';
    line += arguments[i];
    line += '"';
  }
  return line;
}

// Starts the door with these standard handles (none given: the board's own)
// and every inheritable handle.
HANDLE start_door(int count, char** arguments, const HANDLE* standard) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (standard != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = standard[0];
    startup.hStdOutput = standard[1];
    startup.hStdError = standard[2];
  }
  PROCESS_INFORMATION process{};
  std::string line = command_line(count, arguments);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

int door_status(HANDLE door) {
  WaitForSingleObject(door, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(door, &status);
  CloseHandle(door);
  return static_cast<int>(status);
}

// --- pipes

struct Relay {
  HANDLE from = nullptr;
  HANDLE to = nullptr;
  volatile LONG* hung_up = nullptr;
};

// The caller's keys to the door, until the caller hangs up.
DWORD WINAPI relay_keys(void* parameter) {
  auto& relay = *static_cast<Relay*>(parameter);
  char bytes[256];
  DWORD got = 0, written = 0;
  while (ReadFile(relay.from, bytes, sizeof bytes, &got, nullptr) && got > 0)
    WriteFile(relay.to, bytes, got, &written, nullptr);
  InterlockedExchange(relay.hung_up, 1);
  return 0;
}

// The door's screen to the caller, until the caller hangs up: from then on
// nothing more is read.
DWORD WINAPI relay_screen(void* parameter) {
  auto& relay = *static_cast<Relay*>(parameter);
  char bytes[256];
  DWORD got = 0, written = 0;
  while (ReadFile(relay.from, bytes, sizeof bytes, &got, nullptr) && got > 0 && !*relay.hung_up)
    WriteFile(relay.to, bytes, got, &written, nullptr);
  return 0;
}

int run_on_pipes(int count, char** arguments, bool error_on_line) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE keys_read, keys_write, screen_read, screen_write;
  if (!CreatePipe(&keys_read, &keys_write, &inherited, 0) ||
      !CreatePipe(&screen_read, &screen_write, &inherited, 0))
    return fail("CreatePipe");
  // The board's own ends stay with the board.
  SetHandleInformation(keys_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(screen_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE standard[3] = {keys_read, screen_write,
                        error_on_line ? screen_write : GetStdHandle(STD_ERROR_HANDLE)};
  HANDLE door = start_door(count, arguments, standard);
  if (door == nullptr) return fail("CreateProcess");
  CloseHandle(keys_read);
  CloseHandle(screen_write);
  volatile LONG hung_up = 0;
  Relay keys{GetStdHandle(STD_INPUT_HANDLE), keys_write, &hung_up};
  Relay screen{screen_read, GetStdHandle(STD_OUTPUT_HANDLE), &hung_up};
  CreateThread(nullptr, 0, relay_keys, &keys, 0, nullptr);
  HANDLE screen_relay = CreateThread(nullptr, 0, relay_screen, &screen, 0, nullptr);
  int status = door_status(door);
  // The door's last bytes still go to a caller who is there. Both pipe ends
  // stay open to the last, as the board keeps them; the key relay ends with
  // the board.
  WaitForSingleObject(screen_relay, 5000);
  ExitProcess(static_cast<UINT>(status));
}

// --- sockets

// Listens on a loopback port, names it, and accepts one caller.
SOCKET accept_caller() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return INVALID_SOCKET;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return INVALID_SOCKET;
  std::printf("port %u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  SOCKET caller = accept(listener, nullptr, nullptr);
  closesocket(listener);
  return caller;
}

int run_on_socket(int count, char** arguments) {
  SOCKET caller = accept_caller();
  if (caller == INVALID_SOCKET) return fail("accepting the caller");
  auto line = reinterpret_cast<HANDLE>(caller);
  SetHandleInformation(line, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  HANDLE standard[3] = {line, line, GetStdHandle(STD_ERROR_HANDLE)};
  HANDLE door = start_door(count, arguments, standard);
  if (door == nullptr) return fail("CreateProcess");
  int status = door_status(door);
  closesocket(caller);
  return status;
}

int run_door32(const char* template_path, const char* drop_file, bool inherit, int count,
               char** arguments) {
  SOCKET caller = accept_caller();
  if (caller == INVALID_SOCKET) return fail("accepting the caller");
  SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::stringstream text;
  text << std::ifstream(template_path, std::ios::binary).rdbuf();
  std::string drop = text.str();
  std::string handle = std::to_string(static_cast<unsigned long long>(caller));
  for (std::size_t at; (at = drop.find("%H")) != std::string::npos;) drop.replace(at, 2, handle);
  std::ofstream(drop_file, std::ios::binary) << drop;
  HANDLE none[3] = {nullptr, nullptr, nullptr};
  HANDLE door = start_door(count, arguments, inherit ? nullptr : none);
  if (door == nullptr) return fail("CreateProcess");
  int status = door_status(door);
  closesocket(caller);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "pipes" || mode == "one-pipe")
    return run_on_pipes(argc - 2, argv + 2, mode == "one-pipe");
  if (mode == "socket") return run_on_socket(argc - 2, argv + 2);
  if (mode == "door32" && argc > 5) {
    std::string handles = argv[4];
    if (handles == "inherit" || handles == "none")
      return run_door32(argv[2], argv[3], handles == "inherit", argc - 5, argv + 5);
  }
  std::fprintf(stderr,
               "usage: board pipes|one-pipe|socket DOOR [ARGUMENT...]\n"
               "       board door32 TEMPLATE DROP_FILE inherit|none DOOR [ARGUMENT...]\n");
  return 124;
}
