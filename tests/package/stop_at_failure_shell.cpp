// A stand-in for cmd.exe under Wine, for the tests that build with the
// Windows builds of CMake and Ninja. Wine 8's cmd.exe goes on after a failed
// step of "a && b" and ends with the last step's status, so a build whose
// packing failed would pass there; Windows' cmd.exe stops at the first
// failure, and so does this one.
//
//   stop_at_failure_shell --run PROGRAM [ARGUMENTS...]
//       runs PROGRAM with ComSpec naming this shell, so that CMake writes it
//       into the build files and Ninja runs every command through it;
//   stop_at_failure_shell /C "STEP && STEP && ..."
//       runs the steps in turn as cmd.exe /C does, stopping at the first that
//       fails, with its status. A step is "cd /D FOLDER" or a command line.
//       Anything else cmd.exe reads (|, <, >, a lone &, ||) is refused, so
//       that a test never passes through a command this shell can't run.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Trimmed(const std::wstring& text) {
  size_t begin = text.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return L"";
  size_t end = text.find_last_not_of(L" \t");
  return text.substr(begin, end - begin + 1);
}

// The rest of the command line after its first `skip` arguments, as written.
const wchar_t* AfterArguments(const wchar_t* line, int skip) {
  for (int i = 0; i < skip; ++i) {
    bool quoted = false;
    while (*line == L' ' || *line == L'\t') ++line;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

int Run(std::wstring command) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> writable(command.begin(), command.end());
  writable.push_back(L'\0');
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    fwprintf(stderr, L"stop_at_failure_shell: cannot run %ls\n", command.c_str());
    return 9009;  // cmd.exe's status for a command it can't find
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}

// The steps of a /C line, split at each "&&" outside quotes; false when the
// line holds anything else cmd.exe would read as an operator.
bool SplitSteps(const std::wstring& line, std::vector<std::wstring>* steps) {
  std::wstring step;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    wchar_t c = line[i];
    if (c == L'"') quoted = !quoted;
    if (!quoted && c == L'&' && i + 1 < line.size() && line[i + 1] == L'&') {
      steps->push_back(Trimmed(step));
      step.clear();
      ++i;
      continue;
    }
    if (!quoted && wcschr(L"&|<>^", c) != nullptr) return false;
    step += c;
  }
  steps->push_back(Trimmed(step));
  return true;
}

int RunSteps(const wchar_t* rest) {
  std::wstring line = Trimmed(rest);
  // cmd.exe /C drops the line's first and last quote.
  if (line.size() >= 2 && line.front() == L'"' && line.back() == L'"') {
    line = line.substr(1, line.size() - 2);
  }
  std::vector<std::wstring> steps;
  if (!SplitSteps(line, &steps)) {
    fwprintf(stderr, L"stop_at_failure_shell: cannot run %ls\n", line.c_str());
    return 1;
  }
  for (const std::wstring& step : steps) {
    if (step.empty()) return 1;
    if (_wcsnicmp(step.c_str(), L"cd /D ", 6) == 0) {
      std::wstring folder = Trimmed(step.substr(6));
      if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
        folder = folder.substr(1, folder.size() - 2);
      }
      if (!SetCurrentDirectoryW(folder.c_str())) {
        fwprintf(stderr, L"stop_at_failure_shell: no folder %ls\n", folder.c_str());
        return 1;
      }
      continue;
    }
    int status = Run(step);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

int main() {
  const wchar_t* line = GetCommandLineW();
  const wchar_t* first = AfterArguments(line, 1);
  if (_wcsnicmp(first, L"/C ", 3) == 0 || _wcsnicmp(first, L"/C\"", 3) == 0) {
    return RunSteps(first + 2);
  }
  if (wcsncmp(first, L"--run ", 6) == 0) {
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !SetEnvironmentVariableW(L"ComSpec", self)) return 1;
    return Run(AfterArguments(line, 2));
  }
  fwprintf(stderr, L"usage: stop_at_failure_shell --run PROGRAM [ARGUMENTS...] | /C LINE\n");
  return 1;
}
