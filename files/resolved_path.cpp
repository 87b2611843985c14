#include "files/resolved_path.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "base/errors.h"
#include "base/hint.h"
#include "base/printable.h"
#include "base/user_names.h"

namespace files {

namespace {

constexpr int kMostLinksFollowed = 40;

}  // namespace

namespace {

// The names of a path, without the empty ones that doubled slashes make.
void PushNamesFront(std::deque<std::string>& names, const std::string& path) {
  std::deque<std::string> found;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > start) found.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  names.insert(names.begin(), found.begin(), found.end());
}

base::UniqueFd OpenRoot(bool absolute, const std::string& context) {
  base::UniqueFd root(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) throw base::PosixError<base::FileError>(context, errno);
  return root;
}

std::string LinkTarget(const base::UniqueFd& link, const std::string& context) {
  char target[PATH_MAX];
  // The empty name reads the very link that was opened, not whatever now
  // has its name.
  const ssize_t length = readlinkat(link.get(), "", target, sizeof target);
  if (length < 0) throw base::PosixError<base::FileError>(context, errno);
  if (static_cast<std::size_t>(length) >= sizeof target) {
    throw base::PosixError<base::FileError>(context, ENAMETOOLONG);
  }
  if (length == 0) throw base::PosixError<base::FileError>(context, ENOENT);
  return std::string(target, static_cast<std::size_t>(length));
}

// The other mend of a link in a directory others may change: taking their
// write permission away, where that harms nobody, by whoever may. A
// directory that every user shares (sticky and writable by all, as /tmp is)
// is never to be closed; one of another user's is not for this user or root
// to close here.
std::string CloseTheDirectory(const struct stat& directory, const std::string& name) {
  const bool shared_by_all =
      (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  if (shared_by_all || (directory.st_uid != geteuid() && directory.st_uid != 0)) return "";
  return base::Hint(base::Person(directory.st_uid, "root"),
                    "keep others from changing the directory",
                    "chmod go-w " + base::ShellWord(name));
}

// The mend of a link that may not be followed where it stands, in the
// directory that the path `walked` names: the file it names moved onto its
// name, by the user, where the user may change the directory, or else by
// root. A relative target is found from the link's directory.
std::string ReplaceTheLink(const base::UniqueFd& link, bool may_replace,
                           const std::string& walked, const std::string& name,
                           const std::string& context) {
  std::string target = LinkTarget(link, context);
  if (target.front() != '/') target = walked + target;
  return base::Hint(may_replace ? "you" : "root", "replace the link by the file it names",
                    "mv -fT -- " + base::ShellWord(target) + " " + base::ShellWord(walked + name));
}

// Who owns a link says who made it, not who put it where it is: in a
// directory that others may change, any of them can move a link of root's
// onto the name the program uses. The sticky bit does not stop that: it
// keeps others from removing or renaming what is in the directory, not from
// moving a link in from elsewhere on the same file system. So a link is
// followed only in a directory of root's or the runner's with no write
// permission for group or others.
void CheckLinkDirectory(const base::UniqueFd& directory, const std::string& walked,
                        const std::string& name, const base::UniqueFd& link,
                        const struct stat& link_status, const std::string& context) {
  struct stat status;
  if (fstat(directory.get(), &status) < 0) throw base::PosixError<base::FileError>(context, errno);
  const uid_t me = geteuid();
  const bool owned = status.st_uid == 0 || status.st_uid == me;
  const bool closed = (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (owned && closed) return;
  std::string shown = walked.empty() ? "." : walked;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  // Only one who may change the directory can replace the link: in a
  // sticky one, its owner, the directory's or root.
  const bool may_replace =
      faccessat(directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
      ((status.st_mode & S_ISVTX) == 0 || me == 0 || link_status.st_uid == me ||
       status.st_uid == me);
  throw base::FileError(
      context + ": a link in " + base::ShellWord(shown) +
      (owned ? " open to others" : " owned by " + base::DescribeUser(status.st_uid)) +
      ReplaceTheLink(link, may_replace, walked, name, context) + CloseTheDirectory(status, shown));
}

}  // namespace

void CheckLinkFollowable(const base::UniqueFd& directory, const std::string& walked,
                         const std::string& name, const base::UniqueFd& link,
                         const struct stat& status, bool named, const std::string& context) {
  const uid_t me = geteuid();
  const std::string shown = "the link " + base::ShellWord(walked + name);
  if (status.st_uid != 0 && status.st_uid != me) {
    throw base::FileError(context + ": " + (named ? "it is a link of " : shown + " is ") +
                          base::DescribeUser(status.st_uid) + "'s");
  }
  if (status.st_nlink != 1) {
    throw base::FileError(context + ": " + (named ? "it is a link with " : shown + " has ") +
                          std::to_string(status.st_nlink) + " names");
  }
  CheckLinkDirectory(directory, walked, name, link, status, context);
}

ResolvedPath ResolvePath(const std::string& path, const std::string& context) {
  const auto refuse = [&](int error) { return base::PosixError<base::FileError>(context, error); };
  if (path.empty()) throw refuse(ENOENT);
  base::UniqueFd directory = OpenRoot(path.front() == '/', context);
  // The path walked so far, to name a refused link as the user would.
  std::string walked(path.front() == '/' ? 1 : 0, '/');
  std::deque<std::string> names;
  PushNamesFront(names, path);
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    const bool last = names.empty();
    base::UniqueFd found(openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!found.valid()) {
      if (errno == ENOENT && last) return {std::move(directory), name, std::nullopt};
      throw refuse(errno);
    }
    struct stat status;
    if (fstat(found.get(), &status) < 0) throw refuse(errno);
    if (S_ISLNK(status.st_mode)) {
      // The name given is itself the link, or one on the way to the file.
      const bool named = links == 0 && last;
      if (++links > kMostLinksFollowed) throw refuse(ELOOP);
      CheckLinkFollowable(directory, walked, name, found, status, named, context);
      const std::string target = LinkTarget(found, context);
      if (target.front() == '/') {
        directory = OpenRoot(true, context);
        walked.assign(1, '/');
      }
      PushNamesFront(names, target);
      if (names.empty()) throw refuse(EISDIR);  // the link names the root itself
      continue;
    }
    if (last) return {std::move(directory), name, status};
    if (!S_ISDIR(status.st_mode)) throw refuse(ENOTDIR);
    directory = std::move(found);
    walked += name + "/";
  }
  throw refuse(EISDIR);  // a path of slashes alone
}

}  // namespace files
