// Starts a program with what no shell can type: a lone UTF-16 surrogate
// (U+D800) wherever an argument holds "{lone}", or, with --env NAME first,
// in the value of the environment variable NAME ("a{lone}.d"). Its own
// standard handles are the program's; its exit status is the program's, or
// 125 where the program could not be started.
//
//     lone_surrogate_caller.exe [--env NAME] program [argument...]
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kLone = static_cast<wchar_t>(0xD800);

std::wstring WithLone(std::wstring text) {
  const std::wstring mark = L"{lone}";
  for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + 1)) {
    text.replace(at, mark.size(), 1, kLone);
  }
  return text;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return 125;
  int at = 1;
  if (count > 3 && wcscmp(arguments[1], L"--env") == 0) {
    SetEnvironmentVariableW(arguments[2], WithLone(L"a{lone}.d").c_str());
    at = 3;
  }
  if (at >= count) return 125;
  // Quoted as the C runtime splits them: none of the tests' arguments
  // holds a quote or ends in a backslash.
  std::wstring line;
  for (int i = at; i < count; ++i) {
    if (i > at) line += L' ';
    line += L'"' + WithLone(arguments[i]) + L'"';
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return 125;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
