// What a crash of the whole machine (a power cut, a kernel panic) can leave of
// a directory, computed from the file system calls that a program made, as
// ALICE (Pillai et al., OSDI 2014) and CrashMonkey (Mohan et al., OSDI 2018)
// do: writes that no sync has ordered may be lost or reach the disk out of
// order. Nothing real is crashed; the states follow from two stated models.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// One call of a recorded run, on the files of one directory.
struct Operation {
  enum class Kind {
    kCreate,         // `name` made, naming a new empty file; "#INODE" names
                     // a nameless one, which no reader can see
    kWrite,          // `bytes` written to `file` at `offset`
    kTruncate,       // `file` cut or grown to `offset` bytes
    kSyncFile,       // fsync of `file`
    kSyncDirectory,  // fsync of the directory
    kSyncAll,        // syncfs: the whole file system
    kRename,         // `name` renamed to `target`
    kLink,           // `target` made a second name of `name`'s file
    kUnlink,         // `name` removed
  };
  Kind kind;
  std::string name;
  std::string target;
  int file = -1;  // the file acted on, or that `name` named at the time
  long offset = 0;
  std::string bytes;
  // A write that lies wholly within the file as it then was: no size or
  // block changes, so no journal orders it.
  bool overwrite = false;
};

// Each name in the directory with the bytes of the file it names.
using DirectoryState = std::map<std::string, std::string>;

// Reads what the fault library logged (FAULT_LOG) of a run in `directory`,
// whose files were `before` at the start; calls on other files are left out.
std::vector<Operation> ReadTrace(const std::string& log_text, const std::string& directory,
                                 const DirectoryState& before);

enum class PersistenceModel {
  // Only what a sync ordered is sure: any other call may be lost, each write
  // in 512-byte sectors of its own; a rename is atomic.
  kWeakPosix,
  // ext4 with data=ordered: the journal keeps the calls that change names,
  // sizes and blocks in their order, and a crash keeps a prefix of them;
  // overwrites of existing bytes reach the disk in any order. An fsync of a
  // file commits the journal with it.
  kExt4Ordered,
};

std::string Describe(PersistenceModel model);

// Every state that a crash after each call of `trace` may leave, the state
// after the last call included, keyed by the number of calls made before the
// crash. Throws when a trace is too long to explore whole.
std::map<std::size_t, std::set<DirectoryState>> CrashStates(
    const DirectoryState& before, const std::vector<Operation>& trace,
    PersistenceModel model);

}  // namespace testing_support
