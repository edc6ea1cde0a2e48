/*
 * Tests the on-disk cache of the equity matrix and the one-time shared initialiser that uses it. A
 * cache file is a binary record (a 28-byte header, then 4-byte floats) followed by a checksum. A
 * load turns anything that is not exactly that into a miss: a short or damaged file, mismatched
 * settings, out-of-range values, a FIFO or a folder at the path. SharedEquityMatrix looks up the
 * cache folder once. It then loads the file, or builds the matrix with progress events and saves
 * it, and hands every caller the same object.
 */
#include "nash/matrix_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <thread>

#include "nash/shared_equity_matrix.h"
#include "support/nash_matrices.h"
#include "support/recording_events.h"

namespace veltraxin::nash {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// 16 samples match the matrix valid_blob always takes its values from, so blobs made with these
// settings have a header that agrees with their values.
constexpr MatrixSettings kCheap{16, kMatrixSeed};

void write_bytes(const fs::path& path, const Bytes& bytes) {
  // Truncating lets each case in the loops below fully replace a longer file written by the case
  // before it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The header takes samples and seed from settings, but the values always come from the 16-sample
// test matrix, whatever the settings say.
CacheBlob valid_blob(const MatrixSettings& settings) {
  const EquityMatrix& matrix = testing::sampled_equity_matrix(16);
  return CacheBlob{1, settings.samples, settings.seed, 169,
                   std::vector<float>(matrix.values().begin(), matrix.values().end())};
}

TEST(CacheBlob, FileNameAndHeaderOfTheBuiltInParameters) {
  // The name holds the sample count in decimal and the seed as 16 zero-padded lower-case hex
  // digits, for example 0x1f becomes 000000000000001f.
  EXPECT_EQ(cache_file_name(8000, kMatrixSeed), "equity_8000_56454c5452415849.bin");
  EXPECT_EQ(cache_file_name(16, 0x1f), "equity_16_000000000000001f.bin");

  const Bytes bytes = write_cache_blob_binary(valid_blob({}));
  // A 28-byte header plus 28,561 floats of 4 bytes each: 28 + 114,244 = 114,272.
  ASSERT_EQ(bytes.size(), 114'272u);
  const Bytes header{0x01, 0x00, 0x00, 0x00, 0x40, 0x1f, 0x00, 0x00, 0x49, 0x58,
                     0x41, 0x52, 0x54, 0x4c, 0x45, 0x56, 0xa9, 0x00, 0x00, 0x00,
                     0x91, 0x6f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Only the header is compared; everything after it is the values.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
}

TEST(CacheBlob, ReadsBackWhatWasWrittenAndStopsAtTheEndOfTheBytes) {
  const CacheBlob blob{1, 8000, 7, 169, {0.25f, 0.5f, 1.0f}};
  Bytes bytes = write_cache_blob_binary(blob);
  // The header plus three 4-byte floats.
  EXPECT_EQ(bytes.size(), 28u + 12u);
  bytes.push_back(0xEE);  // bytes after the last value are not looked at
  auto read = read_cache_blob_binary(bytes);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(*read, blob);

  const Bytes empty_list = write_cache_blob_binary(CacheBlob{1, 8000, 7, 169, {}});
  ASSERT_EQ(empty_list.size(), 28u);
  // A record with no values is still well formed; the reader itself places no rule on the count.
  EXPECT_TRUE(read_cache_blob_binary(empty_list)->eq.empty());

  struct Case {
    std::string name;
    Bytes bytes;
  };
  // The count field below claims far more values than the two that follow, and it must fail with
  // the same message as a truncated record.
  Bytes huge_count = write_cache_blob_binary(CacheBlob{1, 8000, 7, 169, {0.1f, 0.2f}});
  huge_count[20] = 0x40;  // count 1,000,000 (0x0F4240) with two values present
  huge_count[21] = 0x42;
  huge_count[22] = 0x0F;
  // "27 bytes" is one byte short of a full header; "half a value" is the 28-byte header plus 2 of
  // the first float's 4 bytes.
  const std::vector<Case> short_inputs{
      {"nothing", {}},
      {"27 bytes", Bytes(empty_list.begin(), empty_list.end() - 1)},
      {"half a value", Bytes(bytes.begin(), bytes.begin() + 30)},
      {"count beyond the values", huge_count},
  };
  for (const auto& c : short_inputs) {
    auto failed = read_cache_blob_binary(c.bytes);
    ASSERT_FALSE(failed.ok()) << c.name;
    // Every kind of short input reports one and the same message.
    EXPECT_EQ(failed.error().message, "unexpected end of file") << c.name;
  }
}

class MatrixCacheFile : public ::testing::Test {
 protected:
  // The cache path for kCheap inside the fixture's temporary folder; the tests show both save and
  // load use this name.
  fs::path file() const { return folder.path() / cache_file_name(kCheap.samples, kCheap.seed); }
  testing::TemporaryFolder folder;
};

TEST_F(MatrixCacheFile, SavedMatrixLoadsBackWhole) {
  const EquityMatrix& matrix = testing::sampled_equity_matrix(16);
  ASSERT_TRUE(save_equity_matrix_cache(folder.path(), matrix, kCheap).ok());
  auto loaded = load_equity_matrix_cache(folder.path(), kCheap);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(std::equal(matrix.values().begin(), matrix.values().end(), loaded->values().begin()));
  // Only the file itself is left behind, and saving again replaces it.
  ASSERT_TRUE(save_equity_matrix_cache(folder.path(), matrix, kCheap).ok());
  // After two saves the folder holds exactly one entry, so the second save replaced the file and
  // left no extra file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  // A different seed gives a different file name, so this load misses.
  EXPECT_FALSE(load_equity_matrix_cache(folder.path(), MatrixSettings{kCheap.samples, 1}));
}

TEST_F(MatrixCacheFile, RefusesEveryFileThatDoesNotProveItself) {
  // blob_with writes a fresh checksum over the altered record, so each case it builds is refused
  // for its fields and not for its checksum.
  auto blob_with = [](auto change) {
    CacheBlob blob = valid_blob(kCheap);
    change(blob);
    return write_cache_file_bytes(blob);
  };
  struct Case {
    std::string name;
    Bytes bytes;
    bool accepted;
  };
  const Bytes record = write_cache_blob_binary(valid_blob(kCheap));
  Bytes valid = write_cache_file_bytes(valid_blob(kCheap));
  // The checksum of kCacheChecksumBytes follows the record directly.
  ASSERT_EQ(valid.size(), record.size() + kCacheChecksumBytes);
  Bytes extra = valid;
  extra.insert(extra.end(), {1, 2, 3});
  Bytes truncated(valid.begin(), valid.end() - 1);
  // One value moved within [0, 1] behind a valid header and the old checksum.
  Bytes value_changed = valid;
  // Value 1234's offset is the header plus 4 bytes per value; the new float is written low byte
  // first.
  const std::size_t value_at = kCacheHeaderBytes + 4 * 1234;
  const std::uint32_t moved = std::bit_cast<std::uint32_t>(0.3125f);
  for (std::size_t byte = 0; byte < 4; ++byte) value_changed[value_at + byte] = moved >> (8 * byte);
  ASSERT_NE(value_changed, valid);
  Bytes checksum_damaged = valid;
  // Flips one bit in the sixth byte of the checksum.
  checksum_damaged[record.size() + 5] ^= 0x01;
  // 0.3125 lies inside [0, 1], so only the checksum can tell the value_changed case from a valid
  // file.
  const std::vector<Case> cases{
      {"valid", valid, true},
      {"valid with bytes after the checksum", extra, true},
      {"no checksum (written before it was added)", record, false},
      {"a value changed within [0, 1]", value_changed, false},
      {"checksum damaged", checksum_damaged, false},
      {"version 2", blob_with([](CacheBlob& b) { b.version = 2; }), false},
      {"28,560 values", blob_with([](CacheBlob& b) { b.eq.pop_back(); }), false},
      {"28,562 values", blob_with([](CacheBlob& b) { b.eq.push_back(0.5f); }), false},
      {"another seed", blob_with([](CacheBlob& b) { b.seed ^= 1; }), false},
      {"another sample count", blob_with([](CacheBlob& b) { b.samples = 8000; }), false},
      {"n 168", blob_with([](CacheBlob& b) { b.n = 168; }), false},
      {"a NaN value",
       blob_with([](CacheBlob& b) { b.eq[500] = std::numeric_limits<float>::quiet_NaN(); }), false},
      {"an infinite value",
       blob_with([](CacheBlob& b) { b.eq[0] = std::numeric_limits<float>::infinity(); }), false},
      {"a value above 1", blob_with([](CacheBlob& b) { b.eq[7] = 1.5f; }), false},
      {"a negative value", blob_with([](CacheBlob& b) { b.eq[7] = -0.01f; }), false},
      {"one byte short", truncated, false},
      {"header only", Bytes(valid.begin(), valid.begin() + 28), false},
      {"empty", {}, false},
  };
  // Every case overwrites the same file; only the valid file and the one with trailing bytes may
  // load.
  for (const auto& c : cases) {
    write_bytes(file(), c.bytes);
    EXPECT_EQ(load_equity_matrix_cache(folder.path(), kCheap).has_value(), c.accepted) << c.name;
  }
  fs::remove(file());
  // A missing file is a plain miss.
  EXPECT_FALSE(load_equity_matrix_cache(folder.path(), kCheap).has_value()) << "missing file";
}

TEST_F(MatrixCacheFile, SavedFileIsReadableByItsOwnerOnly) {
  const mode_t old_mask = ::umask(0);  // the mode must not depend on the caller's umask
  const auto saved = save_equity_matrix_cache(folder.path(), testing::flat_equity_matrix(), kCheap);
  ::umask(old_mask);
  ASSERT_TRUE(saved.ok());
  struct stat status {};
  ASSERT_EQ(::stat(file().c_str(), &status), 0);
  // Masking with 07777 drops the file-type bits, so the permission bits and the setuid, setgid and
  // sticky bits must be exactly 0600.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Anything but a regular file at the cache path is a miss, answered at once:
// a FIFO without a writer must not hold the open, a folder must not be read.
TEST_F(MatrixCacheFile, FifoOrFolderAtThePathIsAMissWithoutBlocking) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases{
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& c : cases) {
    c.make(file());
    // The load runs on its own thread so that a blocked open shows up as a timeout instead of
    // hanging the whole test.
    auto load = std::async(std::launch::async,
                           [&] { return load_equity_matrix_cache(folder.path(), kCheap); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the load blocked";
      // Give the blocked open a writer so the thread can finish.
      const int writer = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);
      load.wait();
      if (writer >= 0) ::close(writer);
    }
    EXPECT_FALSE(load.get().has_value()) << c.name;
    // remove_all removes a FIFO or a folder alike, so the next case starts with nothing at the
    // path.
    fs::remove_all(file());
  }
}

TEST_F(MatrixCacheFile, SaveIntoAMissingFolderFailsAndLeavesNothing) {
  const fs::path missing = folder.path() / "not-there";
  auto saved = save_equity_matrix_cache(missing, testing::flat_equity_matrix(), kCheap);
  EXPECT_FALSE(saved.ok());
  // A failed save does not create the missing folder.
  EXPECT_FALSE(fs::exists(missing));
}

// The one-time initialiser with a cheap sample count, over a temporary folder.
class SharedMatrix : public MatrixCacheFile {
 protected:
  // The finder counts its calls, so the concurrency test can check that the folder was looked up
  // only once.
  CacheFolderFinder finder() {
    return [this]() -> Result<fs::path> {
      ++folder_lookups;
      return folder.path();
    };
  }
  std::shared_ptr<testing::RecordingEventSink> sink =
      std::make_shared<testing::RecordingEventSink>();
  AppHandle app = testing::recording_app(sink);
  std::atomic<int> folder_lookups{0};
};

TEST_F(SharedMatrix, FirstUseBuildsAndSavesAndLaterProcessesLoadWithoutEvents) {
  // The folder starts empty, so the first get must build, emit progress and save.
  SharedEquityMatrix first(kCheap, finder());
  const EquityMatrix& built = first.get(app);
  EXPECT_FALSE(sink->events().empty());
  ASSERT_TRUE(fs::exists(file()));
  // The saved file is the record (114,272 bytes) plus its checksum.
  EXPECT_EQ(fs::file_size(file()), 114'272u + kCacheChecksumBytes);
  EXPECT_EQ(&first.get(app), &built) << "kept, not rebuilt";
  const std::size_t events_after_build = sink->events().size();

  // A new instance over the same folder acts as a later process: it loads the saved file, so it
  // adds no events.
  SharedEquityMatrix next_process(kCheap, finder());
  const EquityMatrix& loaded = next_process.get(app);
  EXPECT_EQ(sink->events().size(), events_after_build) << "a load emits no progress";
  EXPECT_TRUE(std::equal(built.values().begin(), built.values().end(), loaded.values().begin()));
}

TEST_F(SharedMatrix, RejectedFileIsRebuiltAndReplaced) {
  // A version 2 record without a checksum is refused; the matrix is rebuilt, and the new file
  // loads.
  write_bytes(file(), write_cache_blob_binary(
                          CacheBlob{2, kCheap.samples, kCheap.seed, 169,
                                    std::vector<float>(kMatrixValueCount, 0.5f)}));
  SharedEquityMatrix matrix(kCheap, finder());
  (void)matrix.get(app);
  EXPECT_FALSE(sink->events().empty());
  EXPECT_TRUE(load_equity_matrix_cache(folder.path(), kCheap).has_value());
}

TEST_F(SharedMatrix, AlteredFileIsRebuiltAndAnswersAsAFreshBuild) {
  // A fresh build with kCheap gives the same values as the 16-sample test matrix, which serves as
  // the expected answer.
  const EquityMatrix& fresh = testing::sampled_equity_matrix(kCheap.samples);
  ASSERT_TRUE(save_equity_matrix_cache(folder.path(), fresh, kCheap).ok());
  // Move AA against KK (row 0, column 25) within [0, 1], header untouched.
  Bytes bytes;
  {
    std::ifstream in(file(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Row 0, column 25 is flat index 25 of the row-major values.
  const std::size_t value_at = kCacheHeaderBytes + 4 * 25;
  const std::uint32_t altered = std::bit_cast<std::uint32_t>(0.05f);
  for (std::size_t byte = 0; byte < 4; ++byte) bytes[value_at + byte] = altered >> (8 * byte);
  write_bytes(file(), bytes);

  SharedEquityMatrix matrix(kCheap, finder());
  const EquityMatrix& answered = matrix.get(app);
  EXPECT_FALSE(sink->events().empty()) << "rebuilt, with progress";
  // The answer matches a fresh build, not the altered file.
  EXPECT_TRUE(std::equal(fresh.values().begin(), fresh.values().end(), answered.values().begin()));
  auto reloaded = load_equity_matrix_cache(folder.path(), kCheap);
  ASSERT_TRUE(reloaded.has_value()) << "the rebuilt matrix replaced the file";
  EXPECT_EQ(reloaded->at(0, 25), fresh.at(0, 25));
}

TEST_F(SharedMatrix, FolderAtTheCachePathIsBuiltAroundWithoutBlocking) {
  // A folder stands where the cache file would go, so the load misses and the save cannot write
  // the file.
  fs::create_directory(file());
  SharedEquityMatrix matrix(kCheap, finder());
  const EquityMatrix& built = matrix.get(app);
  const EquityMatrix& fresh = testing::sampled_equity_matrix(kCheap.samples);
  EXPECT_TRUE(std::equal(fresh.values().begin(), fresh.values().end(), built.values().begin()));
  // The folder is neither removed nor replaced.
  EXPECT_TRUE(fs::is_directory(file())) << "left as it was";
}

TEST_F(SharedMatrix, WithoutAFolderTheMatrixIsBuiltForThisRunOnly) {
  // The finder fails, so no cache is read or written.
  SharedEquityMatrix matrix(kCheap, [] { return Result<fs::path>(make_error("Could not find APPDATA directory")); });
  const EquityMatrix& built = matrix.get(app);
  // The diagonal holds 0.5 even when the matrix is built without a cache.
  EXPECT_EQ(built.at(3, 3), 0.5f);
  EXPECT_FALSE(sink->events().empty());
  // Nothing was written into the temporary folder.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(SharedMatrix, ConcurrentFirstCallersShareOneBuild) {
  SharedEquityMatrix matrix(kCheap, finder());
  const EquityMatrix* seen[2] = {nullptr, nullptr};
  // Two threads race on the first get.
  std::thread other([&] { seen[1] = &matrix.get(app); });
  seen[0] = &matrix.get(app);
  other.join();
  EXPECT_EQ(seen[0], seen[1]);
  // The folder was looked up once and exactly one event reports 100 percent, so the two callers
  // shared a single build.
  EXPECT_EQ(folder_lookups.load(), 1);
  int finished = 0;
  for (const auto& event : sink->events()) {
    if (event.payload_json.find("\"percent\":100") != std::string::npos) ++finished;
  }
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace veltraxin::nash
