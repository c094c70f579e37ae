// The POSIX platform's tests on real temporary directories: a sandbox with
// drive C in it, and the critical errors raised, shared by the test files of
// the platform's parts (posix_*_test.cc).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_drive_map.h"
#include "platform/posix_platform.h"

namespace posix_test {

namespace fs = std::filesystem;

inline std::vector<std::pair<uint16_t, uint8_t>> raised;
inline int recordAndFail(uint16_t status, uint8_t code) {
  raised.push_back({status, code});
  return criticalFail;
}
inline std::function<void()> whenRaised;
inline int recordAndRetry(uint16_t status, uint8_t code) {
  raised.push_back({status, code});
  if (whenRaised) whenRaised();
  return criticalRetry;
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kiv-posix-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    sandbox_ = dir;
    root_ = sandbox_ / "c";
    fs::create_directory(root_);
    raised.clear();
    whenRaised = nullptr;
  }
  void TearDown() override {
    p_.reset();
    std::error_code ec;
    // Tests take permissions away (a drive root of mode 000); as a normal
    // user nothing below could be removed without them.
    for (const fs::path& dir : {sandbox_, root_}) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(sandbox_, ec);
  }
  // Drive C is root_, D (when given) another directory.
  Platform& make(const std::string& extra = "") {
    std::vector<std::string> complaints;
    DriveMap map = parseDriveMap(("C=" + root_.string() + extra).c_str(), "C=SANDBOX", "/", &complaints);
    p_ = makePosixPlatformFrom(map);
    return *p_;
  }
  void file(const fs::path& rel, const std::string& content = "") { std::ofstream(root_ / rel) << content; }
  std::map<std::string, int> list(const char* pattern, uint8_t attributes = 0x37) {
    std::map<std::string, int> out;
    FindData fd;
    for (int rc = p_->findFirst(pattern, attributes, &fd); rc == 0; rc = p_->findNext(&fd)) out[fd.name] = fd.attribute;
    return out;
  }
  std::string read(const char* path) {
    int h = p_->openFile(path, FileMode::read);
    if (h < 0) return "<none>";
    char buf[256];
    long n = p_->readFile(h, buf, sizeof buf);
    p_->closeFile(h);
    return std::string(buf, n > 0 ? n : 0);
  }
  std::set<std::string> hostNames(const fs::path& dir) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
  }

  fs::path sandbox_, root_;
  std::unique_ptr<Platform> p_;
};

}  // namespace posix_test
