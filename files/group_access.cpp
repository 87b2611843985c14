#include "files/group_access.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/hint.h"
#include "base/printable.h"
#include "base/user_names.h"

namespace files {

namespace {

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the group database makes the user running the program a member
// of `gid`, as its next login will be, whatever this process's groups are.
bool ListedInGroup(gid_t gid) {
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr) return false;
  const std::string name = user->pw_name;
  const gid_t primary = user->pw_gid;
  int count = 0;
  getgrouplist(name.c_str(), primary, nullptr, &count);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  if (count <= 0 || getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    return false;
  }
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The group that the file should be shared with: the set-group-ID
// directory's, whose group its files take and whose members use them;
// elsewhere the file's own where the runner is in it, or the directory's,
// the group that shares what it holds.
gid_t SharingGroup(const struct stat& status, const struct stat& directory) {
  if ((directory.st_mode & S_ISGID) != 0) return directory.st_gid;
  return status.st_gid != 0 && InGroup(status.st_gid) ? status.st_gid : directory.st_gid;
}

}  // namespace

std::string HowToLetTheGroup(GroupAccess access, const std::string& path,
                             const struct stat& status, const struct stat& directory) {
  const bool reading = access == GroupAccess::kRead;
  const std::string verb = reading ? "read" : "write";
  const std::string file = base::ShellWord(path);
  if (status.st_uid == geteuid()) {
    return base::Hint("you", "let yourself " + verb + " it",
                      std::string("chmod ") + (reading ? "u+r " : "u+w ") + file);
  }
  const std::string chmod = std::string("chmod ") + (reading ? "g+r " : "g+w ") + file;
  const mode_t group_bit = reading ? S_IRGRP : S_IWGRP;
  const bool group_may = (status.st_mode & group_bit) != 0 && !InGroup(status.st_gid);
  const gid_t sharing = group_may ? status.st_gid : SharingGroup(status, directory);
  std::string hints;
  if (sharing == 0) {
    // Root's group is for root's own use: the directory and the file are
    // given the group the operators share, Debian's games where there is one.
    const bool games = getgrnam("games") != nullptr;
    return base::Hint("root", "give the directory and the file the operators' group",
                      games ? "chgrp games . " + file + " && " + chmod : "");
  }
  const std::string group = base::GroupWord(sharing);
  if (!group_may) {
    const std::string command =
        (sharing != status.st_gid ? "chgrp " + group + " " + file + " && " : "") + chmod;
    const std::string let = "let the group " + group + " " + verb + " it";
    if (status.st_uid != 0) {
      hints += base::Hint(base::Owner(status.st_uid), let, command);
    }
    hints += base::Hint("root", let, command);
    if (InGroup(sharing)) return hints;
  }
  if (ListedInGroup(sharing)) {
    return hints + base::Hint("you", "take up the group " + group + ", given you since you "
                              "logged in", "newgrp " + group);
  }
  const bool named = getpwuid(geteuid()) != nullptr;
  return hints + base::Hint("root", "add you to the group " + group + ", for your next login",
                            named ? "gpasswd -a " + base::ShellWord(base::DescribeUser(geteuid())) +
                                        " " + group
                                  : "");
}

}  // namespace files
