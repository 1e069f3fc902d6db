/*
 * Tests installFileConfiguration against a temporary folder of their own. A full install checks
 * the folder's mode and owner, the file's mode and content, and the arguments the reload command
 * received. A failing reload command must report its exit status and leave the written file in
 * place. A process without super-user rights must be refused before any folder is made. The first
 * two tests skip unless run as the super-user. The third forks a child that drops to user 65534
 * when it is root and sends its result text back through a pipe.
 */
#include "cli/file_configuration_install.h"
#include "cli/file_configuration_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cli {
namespace {

// Reads the file as raw bytes; a file that cannot be opened reads as an empty string, so a
// comparison with it fails instead of ending the test.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class TemporaryRoot {
 public:
  TemporaryRoot() {
    // mkdtemp rewrites the six X's in the buffer it is given and creates the folder with mode
    // 0700, so the buffer must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "install-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  // Removes the temporary root and everything the test made beneath it, including the installed
  // folder tree.
  ~TemporaryRoot() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole install against a folder of the test's own and a stand-in reload command that
// writes its arguments down: as it runs on macOS, only the places differ.
TEST(InstallFileConfiguration, WritesTheDocumentAndRunsTheReloadCommand) {
  if (::getuid() != 0) GTEST_SKIP() << "the install needs the super-user";
  TemporaryRoot root;
  const std::string reload = root.path() + "/reload";
  const std::string called = root.path() + "/called";
  // The script writes each argument it gets on a line of its own into `called`, which the last
  // check compares with "-HUP\ntarnwick.lumivane.lvd\n".
  std::ofstream(reload) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << called << "'\n";
  ::chmod(reload.c_str(), 0755);
  const InstallPlaces places{root.path() + "/Library/Application Support/Lumivane/Configuration",
                             {reload, "-HUP", "tarnwick.lumivane.lvd"}};
  const std::string document = encodeFileConfiguration({api::NewRequest("build.version")}).value();

  // The folder's mode is set whatever the umask; the new file's is 0640 less the umask, as for
  // any file a program creates.
  const mode_t umask = 0077;
  ::umask(umask);
  const auto installed = installFileConfiguration(document, places);
  ::umask(0022);
  ASSERT_TRUE(installed) << installed.error().text();

  struct stat folder {}, file {};
  ASSERT_EQ(::stat(places.directory.c_str(), &folder), 0);
  // With the umask at 0077 a newly made folder would get 0700, so 0750 here shows the mode was set
  // explicitly.
  EXPECT_EQ(folder.st_mode & 07777, 0750u);

  EXPECT_EQ(folder.st_uid, 0u);
  ASSERT_EQ(::stat((places.directory + "/lvd.plist").c_str(), &file), 0);
  // With the umask at 0077, 0640 & ~0077 gives 0600.
  EXPECT_EQ(file.st_mode & 07777, 0640u & ~umask);
  EXPECT_EQ(contents(places.directory + "/lvd.plist"), document);
  EXPECT_EQ(contents(called), "-HUP\ntarnwick.lumivane.lvd\n");
}

TEST(InstallFileConfiguration, AFailingReloadIsReportedWithItsStatus) {
  if (::getuid() != 0) GTEST_SKIP() << "the install needs the super-user";
  TemporaryRoot root;
  const InstallPlaces places{root.path() + "/Configuration", {"/bin/sh", "-c", "exit 3"}};
  const auto installed = installFileConfiguration("<plist/>", places);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(), "file configuration: exit status 3");
  // The install writes the file before it runs the reload command, so the failure comes only after
  // the content is in place.
  EXPECT_EQ(contents(places.directory + "/lvd.plist"), "<plist/>");  // the file stays
}

// Run as another user: as root, a child process gives up its rights first.
TEST(InstallFileConfiguration, RefusesAnyoneButTheSuperUser) {
  TemporaryRoot root;
  const InstallPlaces places{root.path() + "/Configuration", {"/bin/true"}};
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    // A child that is not root keeps its own user id; exit status 2 means dropping rights failed,
    // 1 a short write, 0 a full report.
    if (::getuid() == 0 && ::setuid(65534) != 0) _exit(2);
    const auto installed = installFileConfiguration("<plist/>", places);
    const std::string text = installed ? "installed" : installed.error().text();
    _exit(::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string message;
  char buffer[256];
  // Reads until end of file, which comes only when the child exits, since the parent closed its
  // own write end above.
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, std::size_t(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The message must end with the refused user's id: 65534 when the test runs as root, otherwise
  // the test's own id.
  const std::string uid = std::to_string(::getuid() == 0 ? 65534 : ::getuid());
  EXPECT_TRUE(message.starts_with("user root (0) is required: ")) << message;
  EXPECT_TRUE(message.ends_with(" (" + uid + ")")) << message;
  EXPECT_FALSE(std::filesystem::exists(places.directory));
}

}  // namespace
}  // namespace cli
