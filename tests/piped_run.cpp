/*
 * Runs a program with its standard streams redirected, and gathers what it wrote and how it ended.
 * StartProgram forks and prepares the child up to execv, while the parent gets the process id back
 * at once. RunPiped builds the pipes, sends the input, reads both outputs to their end and only
 * then waits for the child.
 */
#include "tests/piped_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/score_reset_screens.h"
#include "tests/terminal_run.h"

namespace testing_support {

pid_t StartProgram(const std::vector<std::string>& command, const std::string& directory,
                   int input, int output, int errors,
                   const std::vector<std::string>& environment) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child > 0) return child;
  // The copies made by dup2 lack the close-on-exec flag, so 0, 1 and 2 survive execv while
  // RunPiped's O_CLOEXEC originals close.
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0) {
    GiveUpInChild("dup2", 127);
  }
  if (chdir(directory.c_str()) < 0) GiveUpInChild("cannot enter " + directory, 126);
  // An ignored signal would stay ignored across execv.
  signal(SIGPIPE, SIG_DFL);
  for (const std::string& variable : environment) {
    // putenv keeps the pointer itself, so the strings must last until execv.
    putenv(const_cast<char*>(variable.c_str()));
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // No PATH search is made, and a relative path starts from `directory`, entered above.
  execv(argv[0], argv.data());
  GiveUpInChild("cannot run " + command.front(), 127);
}

PipedRun RunPiped(const std::vector<std::string>& command, const std::string& directory,
                  const std::string& input, const std::string& output_file) {
  int in[2];
  int out[2];
  int err[2];
  if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0) {
    throw std::runtime_error("cannot make pipes");
  }
  int output = out[1];
  if (!output_file.empty()) {
    output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) throw std::runtime_error("cannot open " + output_file);
  }
  const pid_t child = StartProgram(command, directory, in[0], output, err[1]);
  if (output != out[1]) close(output);
  close(in[0]);
  // While the parent held a write end, the reads below would never meet end of file.
  close(out[1]);
  close(err[1]);
  // The program may end before it reads it all; what it left is no matter.
  const auto ignore_pipe = signal(SIGPIPE, SIG_IGN);
  for (std::size_t sent = 0; sent < input.size();) {
    const ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Tells the program that its input is over.
  close(in[1]);
  signal(SIGPIPE, ignore_pipe);
  PipedRun run{-1, "", ""};
  pollfd reading[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.output, &run.errors};
  int open_ends = 2;
  while (open_ends > 0) {
    if (poll(reading, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (reading[i].fd < 0 || reading[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(reading[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(reading[i].fd);
        // poll passes over negative descriptors, so the other stream can go on alone.
        reading[i].fd = -1;
        --open_ends;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = ExitedWith(status);
  return run;
}

}  // namespace testing_support
