// The program binary cache: its entry format, its folder, and programs made
// from it on the real OpenCL device.

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/gpu/ProgramBinaryCache.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::gpu {
namespace {

namespace fs = std::filesystem;

// Turns a short label into a cache key. Equal labels give equal keys and different labels give
// different ones, so a test can name its entries by plain words.
Sha256Digest keyOf(std::string_view text)
{
    return sha256(text);
}

std::string fileBytes(const fs::path& path)
{
    return readFileBytes(path);
}

// Writes past the cache's own store, which is how the tests plant damaged entries. The stream is a
// temporary, so it is flushed and closed when the statement ends and the next load sees the bytes.
void writeBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Starts from one entry that decodes, then changes one thing at a time, so each refusal can come
// only from the change that its case names.
TEST(ProgramBinaryEntry, DecodesOnlyAWholeIntactEntryOfItsKey)
{
    const Sha256Digest key = keyOf("key");
    // Bytes outside ASCII show that the payload is not treated as text. The space after \x02
    // matters: a hex escape takes in every hex digit that follows, and the letter a is one.
    const std::string binary = "\x01\x02 a program binary \xff";
    const std::string entry = encodeProgramBinaryEntry(key, binary);
    ASSERT_EQ(entry.size(), programBinaryHeaderBytes + binary.size());
    EXPECT_EQ(decodeProgramBinaryEntry(entry, key), binary);

    // Returns a copy of the entry with one bit of one byte inverted. XOR with a nonzero value
    // always changes the byte, so no case can leave the entry intact by chance.
    const auto flipped = [&](std::size_t at) {
        std::string damaged = entry;
        damaged[at] = char(damaged[at] ^ 0x20);
        return damaged;
    };
    struct Case {
        const char* what;
        std::string bytes;
        Sha256Digest key;
    };
    // The offsets follow the header layout: the key starts at 16 and its 32 bytes of SHA-256 end
    // at 48, where the length begins, and the binary's digest starts at 56. A change to the layout
    // has to be carried over here. The last case is well formed but holds no bytes, and an empty
    // binary is refused as well.
    const std::vector<Case> refused = {
        {"empty", "", key},
        {"header only", entry.substr(0, programBinaryHeaderBytes), key},
        {"cut in the header", entry.substr(0, programBinaryHeaderBytes - 1), key},
        {"cut in the binary", entry.substr(0, entry.size() - 1), key},
        {"a byte too many", entry + '\0', key},
        {"magic", flipped(0), key},
        {"format version", flipped(8), key},
        {"reserved field", flipped(12), key},
        {"key in the header", flipped(16), key},
        {"length", flipped(48), key},
        {"binary digest", flipped(56), key},
        {"binary", flipped(programBinaryHeaderBytes + 3), key},
        {"another key's entry", entry, keyOf("another key")},
        {"an entry of nothing", encodeProgramBinaryEntry(key, ""), key},
    };
    for (const Case& c : refused)
        EXPECT_EQ(decodeProgramBinaryEntry(c.bytes, c.key), std::nullopt) << c.what;
}

// Guards against a field being left out of the digest: two builds that differ only in that field
// would then share one entry. A field added to ProgramBinaryKey needs its own case here.
TEST(ProgramBinaryKey, EveryFieldChangesTheDigest)
{
    ProgramBinaryKey base;
    base.device = "device";
    base.vendor = "vendor";
    base.deviceVersion = "OpenCL 3.0";
    base.driverVersion = "3.1";
    base.platform = "platform";
    base.platformVersion = "OpenCL 3.0 platform";
    base.source = sha256("source");
    base.options = "-cl-std=CL1.2";
    // The lambdas capture nothing, so they convert to plain function pointers. Each is applied to
    // a fresh copy of the base key, so the changes do not add up.
    const std::vector<std::pair<const char*, void (*)(ProgramBinaryKey&)>> changes = {
        {"device", [](ProgramBinaryKey& k) { k.device += "2"; }},
        {"vendor", [](ProgramBinaryKey& k) { k.vendor += "2"; }},
        {"device version", [](ProgramBinaryKey& k) { k.deviceVersion += "2"; }},
        {"driver version", [](ProgramBinaryKey& k) { k.driverVersion = "3.2"; }},
        {"platform", [](ProgramBinaryKey& k) { k.platform += "2"; }},
        {"platform version", [](ProgramBinaryKey& k) { k.platformVersion += "2"; }},
        {"source", [](ProgramBinaryKey& k) { k.source = sha256("source\n"); }},
        {"options", [](ProgramBinaryKey& k) { k.options += " -cl-fast-relaxed-math"; }},
        // Fields are kept apart: moving text from one to the next is a new key.
        {"field boundary", [](ProgramBinaryKey& k) {
             // Joined without a separator, device and vendor give devicevendor both before and
             // after this change. The digests differ only if the boundary between the fields is
             // hashed too.
             k.device = "devicev";
             k.vendor = "endor";
         }},
    };
    for (const auto& [what, change] : changes) {
        ProgramBinaryKey changed = base;
        change(changed);
        EXPECT_NE(changed.digest(), base.digest()) << what;
    }
    // An equal copy must give an equal digest. Without this check, a digest that differed on every
    // call would pass all the cases above.
    EXPECT_EQ(ProgramBinaryKey(base).digest(), base.digest());
}

TEST(ProgramBinaryCacheFolder, StoresAtomicallyAndReadsOnlyIntactRegularFiles)
{
    const test::TempDir dir;
    const ProgramBinaryCache cache(dir.path() / "kernels");
    const Sha256Digest key = keyOf("program");
    EXPECT_EQ(cache.load(key), std::nullopt); // no folder yet

    cache.store(key, "first binary");
    EXPECT_EQ(cache.load(key), "first binary");
    cache.store(key, "second binary");
    EXPECT_EQ(cache.load(key), "second binary");
    // Nothing but the entry is left in the folder.
    std::vector<fs::path> files;
    // A temporary file left behind by either store would show up as a second path and fail the
    // comparison.
    for (const auto& entry : fs::directory_iterator(cache.folder()))
        files.push_back(entry.path());
    EXPECT_EQ(files, std::vector<fs::path>{cache.entryPath(key)});

    // A damaged entry reads as missing, and a store replaces it.
    const std::string whole = fileBytes(cache.entryPath(key));
    // The binary is 13 bytes and the header reaches past offset 56, so half of the entry ends
    // inside the header.
    writeBytes(cache.entryPath(key), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(cache.load(key), std::nullopt);
    cache.store(key, "third binary");
    EXPECT_EQ(cache.load(key), "third binary");
    cache.remove(key);
    EXPECT_FALSE(fs::exists(cache.entryPath(key)));

    // Only regular files of an entry's size at most are read.
    const Sha256Digest fifo = keyOf("fifo"), folder = keyOf("folder"), huge = keyOf("huge");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A load that
    // opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(cache.entryPath(fifo).c_str(), 0600), 0);
    EXPECT_EQ(cache.load(fifo), std::nullopt); // and does not block
    fs::create_directory(cache.entryPath(folder));
    EXPECT_EQ(cache.load(folder), std::nullopt);
    {
        // The temporary stream closes at the end of this statement, so the entry is fully on disk
        // before it is stretched. The result is one byte over the largest size an entry may have.
        std::ofstream(cache.entryPath(huge), std::ios::binary) << encodeProgramBinaryEntry(huge, "x");
        ASSERT_EQ(::truncate(cache.entryPath(huge).c_str(),
                             off_t(programBinaryHeaderBytes + maxProgramBinaryBytes + 1)),
                  0); // sparse: costs no disk
    }
    EXPECT_EQ(cache.load(huge), std::nullopt);
}

TEST(ProgramBinaryCacheFolder, FollowsTheEnvironmentElseTheUsersCacheHome)
{
    test::ScopedEnvironment environment;
    // The variable names the folder itself: nothing, not even the application identifier, is
    // appended to it.
    environment.set(AppIdentity::kernelCacheVariable, "/somewhere/kernels");
    EXPECT_EQ(ProgramBinaryCache::standard().folder(), fs::path("/somewhere/kernels"));
    environment.set(AppIdentity::kernelCacheVariable, std::nullopt);
    environment.set("XDG_CACHE_HOME", "/cache-home");
    BundleInfo info;
    info.identifier = "com.example.app";
    EXPECT_EQ(AppIdentity::kernelCacheDirectory(info), fs::path("/cache-home/com.example.app/kernels"));
    // The XDG rules accept only absolute paths, so a relative value counts as unset and the folder
    // falls back to .cache under HOME.
    environment.set("XDG_CACHE_HOME", "relative/is/ignored");
    environment.set("HOME", "/home/someone");
    EXPECT_EQ(AppIdentity::kernelCacheDirectory(info), fs::path("/home/someone/.cache/com.example.app/kernels"));
}

// ---- Programs from the cache on the real device.

constexpr const char* doublingSource = R"CL(
__kernel void testDouble(__global const float* input, __global float* output, __constant const int* count)
{
    const int i = get_global_id(0);
    if (i < count[0])
        output[i] = 2.0f * input[i] + 1.0f;
}
)CL";

// GoogleTest makes a new fixture object for each test, so each one gets its own folder, and with
// it its own sources and entries.
class ProgramsFromTheCache : public ::testing::Test {
protected:
    // The variable is set before any program is built, so that lookups go to the temporary folder
    // and not to the user's cache. If the device assertion fails, GoogleTest skips the test body
    // but still calls TearDown.
    void SetUp() override
    {
        device = Device::shared();
        ASSERT_NE(device, nullptr) << "these tests need an OpenCL device";
        environment.set(AppIdentity::kernelCacheVariable, (dir.path() / "kernels").string());
        Program::clearCache();
    }
    void TearDown() override { Program::clearCache(); }

    // A source of this test run alone, so that no earlier run's entry or
    // process program answers.
    std::string source(std::string_view variant = "") const
    {
        // The folder's path goes into an OpenCL line comment, which changes the source's hash but
        // not what the kernel does. The variant lands on the same comment line, so it must not
        // contain a newline.
        return std::string(doublingSource) + "// " + dir.path().string() + std::string(variant) + "\n";
    }
    fs::path entryOf(const std::string& text, std::string_view options) const
    {
        // The key is made from the options that optionsFor returns, not from the ones passed in.
        // Hashing the raw options could name a different file from the one Program uses.
        return ProgramBinaryCache::standard().entryPath(
            ProgramBinaryKey::of(*device, text, Program::optionsFor(*device, options)).digest());
    }

    // Runs testDouble over four values.
    std::vector<float> doubled(const Program& program) const
    {
        Queue queue(*device);
        // The kernel gives 2 * 0 + 1 = 1, 2 * 1 + 1 = 3, 2 * 2.5 + 1 = 6 and 2 * -4 + 1 = -7. All
        // of these are exact in a float, so the tests can compare with plain equality.
        const std::vector<float> input = {0.0f, 1.0f, 2.5f, -4.0f};
        const BufferRef in = Buffer::create(*device, input.size() * sizeof(float), input.data());
        const BufferRef out = Buffer::create(*device, input.size() * sizeof(float));
        const Kernel kernel = program.makeKernel("testDouble");
        CommandList list(queue);
        // The indices follow the kernel's parameter order. The count is narrowed to 32 bits
        // because the kernel reads it as an int, and one work item runs for each of the four
        // values.
        list.dispatch(kernel)
            .setBuffer(in, 0)
            .setBuffer(out, 1)
            .setRecord(std::int32_t(input.size()), 2)
            .threads({input.size(), 1}, {1, 1});
        list.commit();
        // The output is complete only once the commands have finished, so the wait comes before
        // the read.
        list.waitUntilCompleted();
        std::vector<float> result(input.size());
        out->read(queue, result.data(), result.size() * sizeof(float));
        return result;
    }

    // Borrowed from Device::shared(); the fixture does not free it. It stays null until SetUp has
    // run.
    const Device* device = nullptr;
    test::TempDir dir;
    test::ScopedEnvironment environment;
};

TEST_F(ProgramsFromTheCache, AStoredBinaryIsLoadedInsteadOfCompiling)
{
    const std::string text = source();
    const std::vector<float> expected = {1.0f, 3.0f, 6.0f, -7.0f};
    EXPECT_FALSE(Program::hasStoredBinary(*device, text, preciseOptions));
    // Building alone leaves no entry in the folder; storeBinary below is the separate step that
    // writes one.
    const auto compiled = Program::build(*device, text, preciseOptions);
    EXPECT_FALSE(compiled->loadedFromBinary());
    EXPECT_EQ(doubled(*compiled), expected);

    ASSERT_TRUE(Program::storeBinary(*device, text, preciseOptions));
    EXPECT_TRUE(Program::hasStoredBinary(*device, text, preciseOptions));
    EXPECT_TRUE(fs::is_regular_file(entryOf(text, preciseOptions)));

    // As a new process finds it: nothing compiles.
    Program::clearCache();
    // The counters run on across tests in the same process, so only their change is compared, not
    // their value.
    const auto compilesBefore = Program::compileCount();
    const auto loadsBefore = Program::binaryLoadCount();
    const auto loaded = Program::build(*device, text, preciseOptions);
    EXPECT_TRUE(loaded->loadedFromBinary());
    EXPECT_EQ(Program::compileCount(), compilesBefore);
    EXPECT_EQ(Program::binaryLoadCount(), loadsBefore + 1);
    // The first program is still used here after clearCache: clearing drops the cache's hold on
    // it, while this test keeps its own.
    EXPECT_EQ(loaded->kernelNames(), compiled->kernelNames());
    EXPECT_EQ(doubled(*loaded), expected);
}

TEST_F(ProgramsFromTheCache, AChangedSourceOrOptionsMissesTheStoredBinary)
{
    const std::string text = source();
    ASSERT_TRUE(Program::storeBinary(*device, text, preciseOptions));
    struct Case {
        const char* what;
        std::string source;
        std::string_view options;
    };
    const std::vector<Case> cases = {
        {"source", source(" changed"), preciseOptions},
        {"options", text, fastMathOptions},
    };
    for (const Case& c : cases) {
        // Drops the programs held in the process, so that the build has to consult the folder and
        // then compile, which the count below shows.
        Program::clearCache();
        EXPECT_FALSE(Program::hasStoredBinary(*device, c.source, c.options)) << c.what;
        const auto compilesBefore = Program::compileCount();
        const auto program = Program::build(*device, c.source, c.options);
        EXPECT_FALSE(program->loadedFromBinary()) << c.what;
        EXPECT_EQ(Program::compileCount(), compilesBefore + 1) << c.what;
    }
}

TEST_F(ProgramsFromTheCache, ADamagedEntryIsBuiltFromSourceAndReplaced)
{
    const std::string text = source();
    ASSERT_TRUE(Program::storeBinary(*device, text, preciseOptions));
    const fs::path entry = entryOf(text, preciseOptions);
    const std::string whole = fileBytes(entry);
    // Three kinds of damage: a lost tail, a changed byte with the size kept, and a file with no
    // bytes at all.
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"truncated", whole.substr(0, whole.size() - 7)},
        {"a byte changed", [&] {
             std::string changed = whole;
             changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
             return changed;
         }()},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : damages) {
        writeBytes(entry, bytes);
        // Without this, the build could answer with the program already held in the process and
        // never look at the damaged file.
        Program::clearCache();
        const auto compilesBefore = Program::compileCount();
        const auto program = Program::build(*device, text, preciseOptions);
        EXPECT_FALSE(program->loadedFromBinary()) << what;
        EXPECT_EQ(Program::compileCount(), compilesBefore + 1) << what;
        EXPECT_EQ(doubled(*program), (std::vector<float>{1.0f, 3.0f, 6.0f, -7.0f})) << what;
        // Neither the damaged entry nor a new one counts as stored after the build, so the
        // replacement has to come from the storeBinary call that follows.
        EXPECT_FALSE(Program::hasStoredBinary(*device, text, preciseOptions)) << what;
        // Stored again, it is whole and loads.
        ASSERT_TRUE(Program::storeBinary(*device, text, preciseOptions)) << what;
        Program::clearCache();
        EXPECT_TRUE(Program::build(*device, text, preciseOptions)->loadedFromBinary()) << what;
    }
}

// An intact entry whose binary the driver refuses (bytes that only look like
// an entry) is removed and the program compiled from source.
TEST_F(ProgramsFromTheCache, ABinaryTheDriverRefusesIsRemoved)
{
    const std::string text = source();
    const std::string options = Program::optionsFor(*device, preciseOptions);
    const Sha256Digest key = ProgramBinaryKey::of(*device, text, options).digest();
    // Stored through the cache itself, so the header, length and digest all match and the entry
    // decodes. Only the driver can then turn the bytes down, which is the path under test.
    ProgramBinaryCache::standard().store(key, "not a program binary for any driver");
    const auto program = Program::build(*device, text, preciseOptions);
    EXPECT_FALSE(program->loadedFromBinary());
    EXPECT_EQ(doubled(*program), (std::vector<float>{1.0f, 3.0f, 6.0f, -7.0f}));
    // If the entry stayed, it would decode again and each new process would offer the same refused
    // bytes to the driver before compiling.
    EXPECT_FALSE(fs::exists(ProgramBinaryCache::standard().entryPath(key)));
}

} // namespace
} // namespace orvel::gpu
