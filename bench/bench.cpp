// Measures score-reset on a pseudo-terminal of 80 by 25, side by side with
// the floor (the least a program can do for the same screens) and the usual
// alternative (a bash script), and prints Markdown tables: the figures, and
// where the start-up goes step by step beside the floor as a C++ program,
// with libcrypt loaded and without.
//
//   bench SCORE_RESET FLOOR FLOOR_CXX FLOOR_CXX_CRYPT ALTERNATIVE STEP_CLOCK
//         DIRECTORY [RUNS]
//
// STEP_CLOCK is bench/step_clock.c, built as a library to preload. DIRECTORY
// holds score.seq and a score-reset.conf whose word is tulip.
#include <crypt.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kInstructionEnd[] = "CURRENT SCORE LIST";
const char kPromptEnd[] = "<RETURN>";

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Where a run's steps are timed (bench/step_clock.c): the library that
// times them, and the file it writes their times to.
struct StepClock {
  std::string library;
  std::string file;
};

// One run of a program on a fresh pseudo-terminal.
class Run {
 public:
  Run(const std::vector<std::string>& command, const std::string& directory,
      const std::optional<StepClock>& clock = std::nullopt) {
    // The first file created or written in the directory marks the start of
    // the rewrite: for score-reset, the end of the password check.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 ||
        inotify_add_watch(watch_, directory.c_str(), IN_CREATE | IN_MODIFY) < 0) {
      throw std::runtime_error("inotify failed");
    }
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(directory.c_str()) < 0) _exit(126);
      if (clock) {
        const auto now = std::chrono::nanoseconds(Clock::now().time_since_epoch()).count();
        setenv("LD_PRELOAD", clock->library.c_str(), 1);
        setenv("STEP_CLOCK_FILE", clock->file.c_str(), 1);
        setenv("STEP_CLOCK_T0", std::to_string(now).c_str(), 1);
      }
      std::vector<char*> argv;
      for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Run() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(watch_);
  }

  // Reads until the output holds `text`; gives when it was seen.
  Clock::time_point ReadUntil(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (output_.find(text, searched_from_) == std::string::npos) {
      if (Clock::now() > deadline) throw std::runtime_error("no " + text);
      ReadSome(100);
    }
    searched_from_ = output_.size();
    return Clock::now();
  }
  // Forgets what happened in the directory so far.
  void WatchRewriteFromNow() {
    DrainWatch();
    rewrite_started_.reset();
  }
  std::optional<Clock::time_point> rewrite_started() const { return rewrite_started_; }
  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type");
    }
  }
  // Waits for the end; gives when it came.
  Clock::time_point WaitForEnd() {
    rusage usage = {};
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (wait4(pid_, &status, WNOHANG, &usage) != pid_) {
      if (Clock::now() > deadline) throw std::runtime_error("did not end");
      ReadSome(1);
    }
    const auto ended = Clock::now();
    ended_ = true;
    while (ReadSome(0) > 0) {
    }
    peak_kib_ = usage.ru_maxrss;
    return ended;
  }
  long CpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  }

  Clock::time_point started() const { return started_; }
  std::size_t bytes() const { return output_.size(); }
  long peak_kib() const { return peak_kib_; }

 private:
  bool DrainWatch() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (read(watch_, events, sizeof events) > 0) any = true;
    return any;
  }
  ssize_t ReadSome(int timeout_ms) {
    pollfd ready[2] = {{master_, POLLIN, 0}, {watch_, POLLIN, 0}};
    if (poll(ready, 2, timeout_ms) <= 0) return 0;
    if ((ready[1].revents & POLLIN) && DrainWatch() && !rewrite_started_) {
      rewrite_started_ = Clock::now();
    }
    if (!(ready[0].revents & (POLLIN | POLLHUP))) return 0;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
    return n;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int watch_ = -1;
  std::optional<Clock::time_point> rewrite_started_;
  bool ended_ = false;
  Clock::time_point started_;
  std::string output_;
  std::size_t searched_from_ = 0;
  long peak_kib_ = 0;
};

struct Sample {
  double startup_ms;
  double enter_to_end_ms;
  // Enter to the rewrite's first file, and from there to the end, in the
  // same run.
  double check_ms;
  double rest_ms;
  double bytes;
  double peak_kib;
};

struct Figures {
  std::vector<Sample> samples;
  double idle_cpu_ms = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * (values.size() - 1) + 0.5)];
}

std::vector<double> Column(const Figures& figures, double Sample::*field) {
  std::vector<double> values;
  for (const auto& sample : figures.samples) values.push_back(sample.*field);
  return values;
}

void ResetList(const std::string& directory) {
  std::ofstream(directory + "/score.seq", std::ios::trunc) << "\"ANN\",9200\r\n";
}

// One accepted run, from the start to the end.
Sample MeasureOnce(const std::vector<std::string>& command, const std::string& directory) {
  ResetList(directory);
  Run run(command, directory);
  const auto title = run.ReadUntil(kInstructionEnd);
  run.Type(" ");
  run.ReadUntil(kPromptEnd);
  run.Type("tulip");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run.WatchRewriteFromNow();
  const auto enter = Clock::now();
  run.Type("\r");
  const auto end = run.WaitForEnd();
  const auto rewrite = run.rewrite_started().value_or(enter);
  return {Milliseconds(title - run.started()),
          Milliseconds(end - enter),
          Milliseconds(rewrite - enter),
          Milliseconds(end - rewrite),
          static_cast<double>(run.bytes()),
          static_cast<double>(run.peak_kib())};
}

// The CPU a run takes while it waits at the title for ten seconds, in ms.
double IdleCpuMs(const std::vector<std::string>& command, const std::string& directory) {
  Run idle(command, directory);
  idle.ReadUntil(kInstructionEnd);
  const long before = idle.CpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  return 1000.0 * (idle.CpuTicks() - before) / sysconf(_SC_CLK_TCK);
}

// The programs' runs taken in turns, one of each at a time, so that whatever
// else the machine does falls on all of them alike.
std::vector<Figures> MeasureSideBySide(const std::vector<std::vector<std::string>>& commands,
                                       const std::string& directory, int runs) {
  std::vector<Figures> figures(commands.size());
  for (int i = 0; i < runs; ++i) {
    for (std::size_t p = 0; p < commands.size(); ++p) {
      figures[p].samples.push_back(MeasureOnce(commands[p], directory));
    }
  }
  for (std::size_t p = 0; p < commands.size(); ++p) {
    figures[p].idle_cpu_ms = IdleCpuMs(commands[p], directory);
  }
  return figures;
}

// The steps of a start-up up to the title, as bench/step_clock.c marks them:
// the loader's, to main; main to the first file opened; the checks of the
// files, to the first signal taken over; the signals taken over, to raw
// mode; raw mode to the title; and the whole, in microseconds. A step the
// program never takes is NaN, and its time counts in the next it takes.
constexpr int kStartSteps = 6;
using StepTimes = std::array<double, kStartSteps>;

StepTimes Steps(const std::array<long long, kStartSteps - 1>& marks) {
  StepTimes steps;
  long long before = 0;
  for (int step = 0; step < kStartSteps - 1; ++step) {
    steps[step] = marks[step] == 0 ? NAN : static_cast<double>(marks[step] - before) / 1000.0;
    if (marks[step] != 0) before = marks[step];
  }
  steps[kStartSteps - 1] = static_cast<double>(before) / 1000.0;
  return steps;
}

// The median of each step of each program, the programs taking turns as
// above.
std::vector<StepTimes> MeasureSteps(const std::vector<std::vector<std::string>>& commands,
                                    const std::string& directory, const std::string& library,
                                    int runs) {
  std::vector<std::array<std::vector<double>, kStartSteps>> times(commands.size());
  const std::string file = directory + "/.step-clock";
  for (int i = 0; i < runs; ++i) {
    for (std::size_t p = 0; p < commands.size(); ++p) {
      std::remove(file.c_str());
      {
        Run run(commands[p], directory, StepClock{library, file});
        run.ReadUntil(kInstructionEnd);
      }
      std::ifstream line(file);
      std::array<long long, kStartSteps - 1> marks;
      for (long long& mark : marks) {
        if (!(line >> mark)) throw std::runtime_error("no step times in " + file);
      }
      const StepTimes steps = Steps(marks);
      for (int step = 0; step < kStartSteps; ++step) times[p][step].push_back(steps[step]);
    }
  }
  std::remove(file.c_str());
  std::vector<StepTimes> medians(commands.size());
  for (std::size_t p = 0; p < commands.size(); ++p) {
    for (int step = 0; step < kStartSteps; ++step) {
      medians[p][step] = std::isnan(times[p][step].front()) ? NAN : Median(times[p][step]);
    }
  }
  return medians;
}

// Writes a setting that holds `hash`; gives the text it replaced.
std::string SetHash(const std::string& directory, const std::string& hash) {
  const std::string path = directory + "/score-reset.conf";
  std::ifstream old(path);
  std::string before((std::istreambuf_iterator<char>(old)), {});
  std::ofstream(path, std::ios::trunc) << "reset_password = " << hash << "\n";
  return before;
}

// The median time from the start to the end of score-reset refused at start
// by a setting of `hash`.
double RefusalMs(const std::string& program, const std::string& directory,
                 const std::string& hash, int runs) {
  const std::string before = SetHash(directory, hash);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Run run({program}, directory);
    times.push_back(Milliseconds(run.WaitForEnd() - run.started()));
  }
  std::ofstream(directory + "/score-reset.conf", std::ios::trunc) << before;
  return Median(times);
}

// The CPU time of one check of a 64-letter entry, the longest password, in
// ms: what a setting of `hash_setting`'s method and cost takes at worst.
double WorstCheckCpuMs(const std::string& hash_setting) {
  static crypt_data work;
  const std::string entry(64, 'q');
  timespec before;
  timespec after;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  const char* hash = crypt_rn(entry.c_str(), hash_setting.c_str(), &work, sizeof work);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  if (hash == nullptr || hash[0] == '*') {
    throw std::runtime_error("cannot hash with " + hash_setting);
  }
  return 1000.0 * static_cast<double>(after.tv_sec - before.tv_sec) +
         static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6;
}

std::string Number(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Ratio(double value, double floor) {
  if (floor <= 0) return value <= 0 ? "1.0" : "-";
  return Number(value / floor, 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: bench SCORE_RESET FLOOR FLOOR_CXX FLOOR_CXX_CRYPT ALTERNATIVE "
                 "STEP_CLOCK DIRECTORY [RUNS]\n");
    return 2;
  }
  const std::string directory = argv[7];
  const int runs = argc > 8 ? std::atoi(argv[8]) : 20;
  const std::vector<Figures> measured = MeasureSideBySide(
      {{argv[1]}, {argv[2]}, {argv[3]}, {"/bin/bash", argv[5]}}, directory, runs);
  const std::vector<StepTimes> steps =
      MeasureSteps({{argv[1]}, {argv[4]}, {argv[3]}}, directory, argv[6], runs);
  const Figures& reset = measured[0];
  const Figures& floor = measured[1];
  const Figures& floor_cxx = measured[2];
  const Figures& alternative = measured[3];
  // The costliest setting refused (16 GiB of yescrypt), and the dearest
  // accepted (a million rounds of sha512crypt), whose check is timed in an
  // accepted run.
  const double refusal_ms = RefusalMs(
      argv[1], directory,
      "$y$jJT$FDW6mpkGQzrjXISjZomLb/$DUkkIa.yxDGIUopAwtHIt8EGGo2HieR6wb4/tYudcx/", runs);
  const std::string dearest =
      crypt("tulip", "$6$rounds=1000000$saltsaltsaltsalt$");
  const std::string before = SetHash(directory, dearest);
  const Figures dear = MeasureSideBySide({{argv[1]}}, directory, 3)[0];
  std::ofstream(directory + "/score-reset.conf", std::ios::trunc) << before;

  const auto median = [](const Figures& f, double Sample::*field) {
    return Median(Column(f, field));
  };
  const auto spread = [](const Figures& f, double Sample::*field) {
    const auto values = Column(f, field);
    return Number(Quantile(values, 0.25), 2) + "–" + Number(Quantile(values, 0.75), 2);
  };
  std::printf("Medians of %d runs each on a pseudo-terminal of 80 by 25, the programs\n"
              "taking turns; the hash check and the rest are timed within the same runs.\n\n",
              runs);
  std::printf("| figure | score-reset | floor | alternative | score-reset / floor |\n");
  std::printf("|---|---|---|---|---|\n");
  std::printf("| start-up to the whole title screen, ms (quartiles) | %s (%s) | %s (%s) | %s (%s) | %s |\n",
              Number(median(reset, &Sample::startup_ms), 2).c_str(),
              spread(reset, &Sample::startup_ms).c_str(),
              Number(median(floor, &Sample::startup_ms), 2).c_str(),
              spread(floor, &Sample::startup_ms).c_str(),
              Number(median(alternative, &Sample::startup_ms), 2).c_str(),
              spread(alternative, &Sample::startup_ms).c_str(),
              Ratio(median(reset, &Sample::startup_ms), median(floor, &Sample::startup_ms)).c_str());
  std::printf("| start-up, beside the floor as a C++ program, ms (quartiles) | %s | %s (%s) | - | %s |\n",
              Number(median(reset, &Sample::startup_ms), 2).c_str(),
              Number(median(floor_cxx, &Sample::startup_ms), 2).c_str(),
              spread(floor_cxx, &Sample::startup_ms).c_str(),
              Ratio(median(reset, &Sample::startup_ms),
                    median(floor_cxx, &Sample::startup_ms)).c_str());
  std::printf("| CPU while idle at the title for 10 s, ms | %s | %s | %s | %s |\n",
              Number(reset.idle_cpu_ms, 0).c_str(), Number(floor.idle_cpu_ms, 0).c_str(),
              Number(alternative.idle_cpu_ms, 0).c_str(),
              Ratio(reset.idle_cpu_ms, floor.idle_cpu_ms).c_str());
  std::printf("| bytes sent to the terminal, accepted run | %s | %s | %s | %s |\n",
              Number(median(reset, &Sample::bytes), 0).c_str(),
              Number(median(floor, &Sample::bytes), 0).c_str(),
              Number(median(alternative, &Sample::bytes), 0).c_str(),
              Ratio(median(reset, &Sample::bytes), median(floor, &Sample::bytes)).c_str());
  std::printf("| peak resident memory, KiB | %s | %s | %s | %s |\n",
              Number(median(reset, &Sample::peak_kib), 0).c_str(),
              Number(median(floor, &Sample::peak_kib), 0).c_str(),
              Number(median(alternative, &Sample::peak_kib), 0).c_str(),
              Ratio(median(reset, &Sample::peak_kib), median(floor, &Sample::peak_kib)).c_str());
  const double reset_end = median(reset, &Sample::enter_to_end_ms);
  const double floor_end = median(floor, &Sample::enter_to_end_ms);
  std::printf("| Enter to the list on disk and the end, ms | %s | %s | %s | %s |\n",
              Number(reset_end, 2).c_str(), Number(floor_end, 2).c_str(),
              Number(median(alternative, &Sample::enter_to_end_ms), 2).c_str(),
              Ratio(reset_end, floor_end).c_str());
  std::printf("| of which the hash check, ms | %s | 0 | 0 | - |\n",
              Number(median(reset, &Sample::check_ms), 2).c_str());
  std::printf("| of which the rest, ms | %s | %s | %s | %s |\n",
              Number(median(reset, &Sample::rest_ms), 2).c_str(),
              Number(floor_end, 2).c_str(),
              Number(median(alternative, &Sample::enter_to_end_ms), 2).c_str(),
              Ratio(median(reset, &Sample::rest_ms), floor_end).c_str());
  std::printf("| start to refusal of the costliest setting (16 GiB yescrypt), ms | %s | - | - | - |\n",
              Number(refusal_ms, 2).c_str());
  std::printf("| hash check with the dearest accepted setting (sha512crypt, 10^6 rounds), ms | %s | - | - | - |\n",
              Number(median(dear, &Sample::check_ms), 2).c_str());

  std::printf("\nWhere the start-up goes, step by step, in microseconds (medians of %d\n"
              "runs each, the programs taking turns, each with bench/step_clock.c\n"
              "preloaded, whose own loading falls on the loader's step of all three):\n\n",
              runs);
  std::printf("| step | score-reset | floor as C++, with libcrypt | floor as C++ |\n");
  std::printf("|---|---|---|---|\n");
  const char* const kStepNames[kStartSteps] = {
      "exec to main: the loader",
      "main to the first file opened: core dumps off, the command line, the facts",
      "the checks of the files, to the first signal taken over",
      "the signals taken over, to raw mode",
      "raw mode to the title written",
      "exec to the title written"};
  const auto micro = [](double value) {
    return std::isnan(value) ? std::string("-") : Number(value, 1);
  };
  for (int step = 0; step < kStartSteps; ++step) {
    std::printf("| %s | %s | %s | %s |\n", kStepNames[step], micro(steps[0][step]).c_str(),
                micro(steps[1][step]).c_str(), micro(steps[2][step]).c_str());
  }

  // The worst case of each accepted method: its dearest cost, with the
  // longest password (sha512crypt takes longer the longer the word), and for
  // yescrypt the 64 MiB in the smallest blocks, which take the longest.
  std::printf("\nCPU time of one check at the dearest accepted cost, with an entry of 64\n"
              "letters, the longest password:\n\n");
  std::printf("| setting | CPU, ms |\n|---|---|\n");
  for (const char* setting :
       {"$y$jG.$FDW6mpkGQzrjXISjZomLb/", "$y$jBT$FDW6mpkGQzrjXISjZomLb/",
        "$2b$13$abcdefghijklmnopqrstuu", "$6$rounds=1000000$saltsaltsaltsalt"}) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) times.push_back(WorstCheckCpuMs(setting));
    std::printf("| `%s` | %s |\n", setting, Number(Median(times), 0).c_str());
  }
  return 0;
}
