#include "tests/crash_states.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

using Kind = Operation::Kind;

constexpr long kSector = 512;
// Past this many calls left to chance at one moment, the states are too many
// to go through (two to the power of it).
constexpr std::size_t kMostFreeCalls = 20;

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The name in `directory` that `path` is, "." for the directory itself, or
// nothing for a path elsewhere.
std::string NameIn(const std::string& directory, const std::string& path) {
  if (path == directory) return ".";
  if (!path.starts_with(directory + "/")) return "";
  const std::string name = path.substr(directory.size() + 1);
  return name.find('/') == std::string::npos ? name : "";
}

// A directory as the disk holds it: names, and the bytes of each file.
struct DiskState {
  std::map<std::string, int> names;
  std::vector<std::string> files;

  explicit DiskState(const DirectoryState& before) {
    for (const auto& [name, bytes] : before) {
      names[name] = static_cast<int>(files.size());
      files.push_back(bytes);
    }
  }

  void Apply(const Operation& operation) {
    const auto file = static_cast<std::size_t>(operation.file);
    switch (operation.kind) {
      case Kind::kCreate:
        names[operation.name] = operation.file;
        break;
      case Kind::kWrite: {
        std::string& bytes = files[file];
        const auto end = static_cast<std::size_t>(operation.offset) + operation.bytes.size();
        if (bytes.size() < end) bytes.resize(end, '\0');
        bytes.replace(static_cast<std::size_t>(operation.offset), operation.bytes.size(),
                      operation.bytes);
        break;
      }
      case Kind::kTruncate:
        files[file].resize(static_cast<std::size_t>(operation.offset), '\0');
        break;
      case Kind::kRename:
        names[operation.target] = operation.file;
        if (names.contains(operation.name) && names[operation.name] == operation.file) {
          names.erase(operation.name);
        }
        break;
      case Kind::kLink:
        names[operation.target] = operation.file;
        break;
      case Kind::kUnlink:
        if (names.contains(operation.name) && names[operation.name] == operation.file) {
          names.erase(operation.name);
        }
        break;
      case Kind::kSyncFile:
      case Kind::kSyncDirectory:
      case Kind::kSyncAll:
        break;
    }
  }

  // The file that `name` names now.
  int FileOf(const std::string& name) const {
    const auto found = names.find(name);
    if (found == names.end()) {
      throw std::runtime_error("the trace acts on " + name + ", which is not there");
    }
    return found->second;
  }

  // The names a reader finds: not the "#INODE" by which the trace knows a
  // file made nameless, which no crash can leave.
  DirectoryState Seen() const {
    DirectoryState state;
    for (const auto& [name, file] : names) {
      if (!name.starts_with('#')) state[name] = files[static_cast<std::size_t>(file)];
    }
    return state;
  }
};

bool IsSync(const Operation& operation) {
  return operation.kind == Kind::kSyncFile || operation.kind == Kind::kSyncDirectory ||
         operation.kind == Kind::kSyncAll;
}

bool ChangesNames(const Operation& operation) {
  return operation.kind == Kind::kCreate || operation.kind == Kind::kRename ||
         operation.kind == Kind::kLink || operation.kind == Kind::kUnlink;
}

// Whether the sync `sync` makes `operation`, made before it, sure to be on
// disk under `model`.
bool Orders(const Operation& sync, const Operation& operation, PersistenceModel model) {
  if (sync.kind == Kind::kSyncAll) return true;
  if (model == PersistenceModel::kExt4Ordered && !operation.overwrite) {
    // Any fsync commits the whole journal.
    return true;
  }
  if (ChangesNames(operation)) return sync.kind == Kind::kSyncDirectory;
  return sync.kind == Kind::kSyncFile && sync.file == operation.file;
}

}  // namespace

std::string Describe(PersistenceModel model) {
  return model == PersistenceModel::kWeakPosix ? "weak POSIX" : "ext4 data=ordered";
}

std::vector<Operation> ReadTrace(const std::string& log_text, const std::string& directory,
                                 const DirectoryState& before) {
  // The directory as the program saw it at each moment: what a run without
  // a crash leaves.
  DiskState replay(before);
  std::vector<Operation> trace;
  std::istringstream lines(log_text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string call;
    std::string path;
    words >> call >> path;
    const std::string name = NameIn(directory, path);
    if (name.empty()) continue;
    Operation operation{};
    if (call == "create") {
      operation.kind = Kind::kCreate;
      operation.name = name;
    } else if (call == "write" || call == "ftruncate") {
      operation.kind = call == "write" ? Kind::kWrite : Kind::kTruncate;
      operation.file = replay.FileOf(name);
      std::string hex;
      words >> operation.offset >> hex;
      operation.bytes = FromHex(hex);
    } else if (call == "fsync") {
      operation.kind = name == "." ? Kind::kSyncDirectory : Kind::kSyncFile;
      if (name != ".") operation.file = replay.FileOf(name);
    } else if (call == "syncfs") {
      operation.kind = Kind::kSyncAll;
    } else if (call == "renameat" || call == "linkat") {
      operation.kind = call == "renameat" ? Kind::kRename : Kind::kLink;
      std::string to;
      words >> to;
      operation.name = name;
      operation.target = NameIn(directory, to);
      operation.file = replay.FileOf(name);
    } else if (call == "unlinkat") {
      operation.kind = Kind::kUnlink;
      operation.name = name;
      operation.file = replay.FileOf(name);
    } else {
      continue;  // fchown, fchmod: not what the checks read
    }
    if (operation.kind == Kind::kCreate) {
      operation.file = static_cast<int>(replay.files.size());
      replay.files.emplace_back();
    }
    if (operation.kind != Kind::kWrite) {
      replay.Apply(operation);
      trace.push_back(operation);
      continue;
    }
    // Each sector of a write may reach the disk without the others.
    const std::string& bytes = operation.bytes;
    const long start = operation.offset;
    const long end = start + static_cast<long>(bytes.size());
    for (long at = start; at < end;) {
      const long sector_end = std::min(end, (at / kSector + 1) * kSector);
      Operation piece = operation;
      piece.offset = at;
      piece.bytes = bytes.substr(static_cast<std::size_t>(at - start),
                                 static_cast<std::size_t>(sector_end - at));
      piece.overwrite =
          sector_end <= static_cast<long>(replay.files[static_cast<std::size_t>(piece.file)].size());
      replay.Apply(piece);
      trace.push_back(piece);
      at = sector_end;
    }
  }
  return trace;
}

std::map<std::size_t, std::set<DirectoryState>> CrashStates(
    const DirectoryState& before, const std::vector<Operation>& trace,
    PersistenceModel model) {
  DiskState start(before);
  std::size_t files = start.files.size();
  for (const Operation& operation : trace) {
    if (operation.kind == Kind::kCreate) files = std::max(files, static_cast<std::size_t>(operation.file) + 1);
  }
  start.files.resize(files);

  std::map<std::size_t, std::set<DirectoryState>> states;
  for (std::size_t made = 0; made <= trace.size(); ++made) {
    // What a sync made before the crash has put on disk for sure.
    std::vector<bool> sure(made, false);
    for (std::size_t sync = 0; sync < made; ++sync) {
      if (!IsSync(trace[sync])) continue;
      for (std::size_t i = 0; i < sync; ++i) {
        sure[i] = sure[i] || Orders(trace[sync], trace[i], model);
      }
    }
    // Calls left to chance, and for ext4 the journal's calls, kept as a
    // prefix of those not yet sure.
    std::vector<std::size_t> free;
    std::vector<std::size_t> journal;
    for (std::size_t i = 0; i < made; ++i) {
      if (sure[i] || IsSync(trace[i])) continue;
      const bool journaled = model == PersistenceModel::kExt4Ordered && !trace[i].overwrite;
      (journaled ? journal : free).push_back(i);
    }
    if (free.size() > kMostFreeCalls) {
      throw std::runtime_error("too many calls left to chance to go through every state");
    }
    for (std::size_t kept = 0; kept <= journal.size(); ++kept) {
      for (unsigned long chosen = 0; chosen < (1ul << free.size()); ++chosen) {
        std::vector<bool> on_disk = sure;
        for (std::size_t j = 0; j < kept; ++j) on_disk[journal[j]] = true;
        for (std::size_t j = 0; j < free.size(); ++j) {
          if (chosen & (1ul << j)) on_disk[free[j]] = true;
        }
        DiskState disk = start;
        for (std::size_t i = 0; i < made; ++i) {
          if (on_disk[i]) disk.Apply(trace[i]);
        }
        states[made].insert(disk.Seen());
      }
    }
  }
  return states;
}

}  // namespace testing_support
