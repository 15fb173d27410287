// A file's pages let go from memory once read.
#include "platform/file_pages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The kB of the process's resident set that belong to files.
long ResidentFileKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssFile:", 0) == 0) return std::atol(line.c_str() + 8);
    }
    return -1;
}

// Whether the page at address is in the process's page tables.
bool PageMapped(const void* address)
{
    const int pageMap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const off_t at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / 4096 * sizeof entry);
    const bool read = pageMap >= 0 && pread(pageMap, &entry, sizeof entry, at) == sizeof entry;
    if (pageMap >= 0) close(pageMap);
    return read && (entry >> 63) != 0;
}

// A file's pages let go leave the resident set and read the same afterwards;
// pages of no file (which would come back empty) stay as they are, and so do
// a file's pages when pages of no file are among them.
TEST(FilePages, OnlyAFilesPagesAreLetGo)
{
    std::vector<std::uint8_t> bytes(3 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    char path[] = "/tmp/hv-pages-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    void* mapped = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    close(fd);
    unlink(path);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* file = static_cast<std::uint8_t*>(mapped);
    ASSERT_EQ(std::memcmp(file, bytes.data(), bytes.size()), 0); // every page read
    ResidentFileKb();                                            // the first reading maps what reading takes

    // One page changed in memory is a page of no file: nothing goes.
    file[5 * 4096] ^= 0xFF;
    long before = ResidentFileKb();
    if (!platform::CanLetFilePagesGo()) {
        EXPECT_FALSE(platform::LetFilePagesGo(file, bytes.size()));
        munmap(mapped, bytes.size());
        GTEST_SKIP() << "this system keeps its pages";
    }
    EXPECT_TRUE(platform::LetFilePagesGo(file, bytes.size()));
    EXPECT_GE(ResidentFileKb(), before - 64);
    EXPECT_EQ(file[5 * 4096], static_cast<std::uint8_t>(bytes[5 * 4096] ^ 0xFF));
    file[5 * 4096] ^= 0xFF;

    // Past the changed page, whole pages inside the bytes given go.
    before = ResidentFileKb();
    EXPECT_TRUE(platform::LetFilePagesGo(file + 6 * 4096 + 100, bytes.size() - 6 * 4096 - 200));
    EXPECT_LT(ResidentFileKb(), before - 256) << "the file's pages left the resident set";
    EXPECT_EQ(std::memcmp(file, bytes.data(), bytes.size()), 0);

    // A few bytes inside one page let that whole page go, and no other.
    ASSERT_TRUE(PageMapped(file + 7 * 4096) && PageMapped(file + 8 * 4096));
    EXPECT_TRUE(platform::LetFilePagesGo(file + 7 * 4096 + 10, 20));
    EXPECT_FALSE(PageMapped(file + 7 * 4096));
    EXPECT_TRUE(PageMapped(file + 8 * 4096));
    EXPECT_TRUE(platform::LetFilePagesGo(file + 8 * 4096, 0));
    EXPECT_TRUE(PageMapped(file + 8 * 4096)) << "no bytes, no page";
    EXPECT_EQ(std::memcmp(file, bytes.data(), bytes.size()), 0);
    munmap(mapped, bytes.size());

    const std::vector<std::uint8_t> copy = bytes;
    EXPECT_TRUE(platform::LetFilePagesGo(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, copy);
    EXPECT_TRUE(platform::LetFilePagesGo(nullptr, 0));
}

} // namespace
