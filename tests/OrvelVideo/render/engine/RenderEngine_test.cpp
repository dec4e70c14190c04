/*
 * Builds render engines and checks which compiled program each of their kernels comes from, how
 * kernels are shared out among the programs, and which faulty resource folders stop construction.
 * Tests read the build's resources, or edit the kernel sources of a ResourceFolder and build an
 * engine from it. Programs are kept for the whole process, so many checks compare their addresses:
 * the same address means one shared build. The test that limits which programs are built changes
 * state of the whole process and must undo it before other engines are made.
 */
#include "EngineTestSupport.h"

#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/engine/EnginePrograms.h"
#include "OrvelVideo/render/engine/KernelSources.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Uuid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <filesystem>
#include <fstream>

namespace orvel {
namespace {

namespace fs = std::filesystem;

// A resource folder of our own: the kernel sources and the Cineon curve are
// copies that a test may change, everything else links to the build's.
class ResourceFolder {
public:
    // The two copied folders must be real copies, because writing through a link would change the
    // build's own resources for the tests that follow. Links are enough for what is only read.
    ResourceFolder()
    {
        for (const auto& entry : fs::directory_iterator(resourceDirectory())) {
            const auto name = entry.path().filename();
            if (name == "kernels" || name == "Cineon")
                fs::copy(entry.path(), dir_.path() / name, fs::copy_options::recursive);
            else
                fs::create_symlink(entry.path(), dir_.path() / name);
        }
    }
    const fs::path& path() const { return dir_.path(); }
    fs::path kernel(std::string_view name) const { return render::kernelSourcePath(path(), name); }
    void append(std::string_view kernelFile, const std::string& text) const
    {
        // The leading newline keeps the added text off a last line that has no line end, where a
        // trailing comment would swallow it. The stream is a temporary and closes at the end of
        // the statement, so the text is on disk before an engine reads the file.
        std::ofstream(kernel(kernelFile), std::ios::app) << "\n" << text << "\n";
    }

private:
    test::TempDir dir_;
};

// An empty result means that construction succeeded, since the engine is built and destroyed
// inside the try. A test that looks for part of a message therefore fails by itself when no error
// comes, as the empty text holds no such part.
std::string constructionError(const fs::path& folder, bool matchNativeGrain = true)
{
    try {
        RenderEngine engine(folder, matchNativeGrain);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The process's fast-math program for the kernel sources of `folder` (the
// one its engines take, built once per process).
const gpu::Program* fastMathProgram(const fs::path& folder)
{
    // The handle that build returns is dropped here and a bare pointer is left, good for comparing
    // addresses and only valid while something else keeps the program. Source and options have to
    // be the ones the engines use, or the address would be that of another build.
    return gpu::Program::build(*gpu::Device::shared(), render::fastMathProgramSource(folder), gpu::fastMathOptions)
        .get();
}

// Sorts first because unique removes only neighbours that are equal: b, a, b becomes a, b. Callers
// use the result for binary searches, for comparing lists whatever their order, and for finding
// duplicates by comparing its size with that of the raw list.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The kernel's entry in `table`, or none.
std::optional<render::KernelCompileCost> costIn(std::span<const render::KernelCompileCost> table,
                                                const std::string& kernel)
{
    for (const render::KernelCompileCost& cost : table)
        if (cost.kernel == kernel)
            return cost;
    return std::nullopt;
}

TEST(RenderEngineSetUp, StartsWithItsInitialStateAndEveryKernel)
{
    // A fresh engine: the shared one carries the state of other tests' renders.
    RenderEngine engine;
    // An exact comparison of floats is fine here: the timer starts from the same float constant
    // and no arithmetic has touched it.
    EXPECT_EQ(engine.videoTimer, 0.37f);
    EXPECT_FALSE(engine.videoAllocationChecks);
    EXPECT_FALSE(engine.videoDisplayOutput);
    EXPECT_TRUE(engine.lastFrameMetrics.empty());
    // In units of 1024 x 1024 bytes the three limits are 256, 48 and 320.
    EXPECT_EQ(engine.checkpointByteLimit, 268435456);
    EXPECT_EQ(engine.originalPreviewByteLimit, 50331648);
    EXPECT_EQ(engine.rawPreviewByteLimit, 335544320);
    EXPECT_EQ(engine.colorSpace, EngineColorSpace::sRGB);
    EXPECT_EQ(engine.videoColorSpace, EngineColorSpace::rec709);

    for (const char* name : {"coreConvolveLine", "coreResampleBilinear", "coreMorphDilate", "coreMorphErode",
                             "coreGaussianExtract", "coreGaussianConvolve", "coreGaussianMergeChannel"})
        EXPECT_TRUE(engine.pipelines.count(name)) << name;
    // One pipeline per kernel of the precise program, each from the part of
    // it that compiles it unless it is one of the grain kernels the
    // fast-math program matches.
    const std::vector<std::string> precise =
        sorted(render::definedKernelNames(render::preciseProgramSource(resourceDirectory())));
    // Equal counts alone would allow a wrong name in place of a missing one. Together with the
    // membership check on each pipeline in the loop, they show that both sets of names are the
    // same.
    EXPECT_EQ(engine.pipelines.size(), precise.size());
    const gpu::Program* fast = fastMathProgram(resourceDirectory());
    for (const auto& [name, kernel] : engine.pipelines) {
        EXPECT_TRUE(std::binary_search(precise.begin(), precise.end(), name)) << name;
        const gpu::Program& program = kernel.program();
        EXPECT_TRUE(program.hasKernel(name)) << name;
        EXPECT_FALSE(program.isPlaceholder()) << name;
        // A listed name is not enough to expect the fast-math program: it must also define that
        // kernel. For the names not listed, the comparison demands that the address differs from
        // the fast-math program's.
        const bool fastGrain = name == "coreGrainGenerate" || name == "coreGrainResample" ||
                               name == "coreCompactGrainGenerate" || name == "coreCompactGrainResample" ||
                               name == "extraGrainTiles";
        EXPECT_EQ(&program == fast, fastGrain && fast->hasKernel(name)) << name;
    }

    ASSERT_NE(engine.neutralMask, nullptr);
    // Four floats in all, so the mask is a single RGBA texel with each channel at one.
    EXPECT_EQ(test::download(engine, engine.neutralMask).rgba, (std::vector<float>{1, 1, 1, 1}));
    ASSERT_NE(engine.cineonLUT, nullptr);
    EXPECT_TRUE(engine.cineonLUT->is3D());
    EXPECT_EQ(engine.cineonLUT->depth(), 65u);
}

// The source mixes forms to accept with lookalikes to pass over. Accepted are both spellings of
// the keyword, breaks between the words, a space before the bracket and a macro as parameter.
// Passed over are definitions in line comments, block comments and strings, a kernel that does not
// return void, a plain helper, and a longer word that merely ends in "kernel".
TEST(KernelSourceNames, AreTheKernelsTheSourceDefines)
{
    const std::string source = R"CL(
// __kernel void inALineComment(
/* __kernel void inABlockComment(
   more */ #line 1 "kernel void inAString(.cl"
__kernel void first(__global float* a) {}
kernel   void
   second (int b) {}
__kernel float notVoid(int c);
CORE_INLINE void helper(int d) {}
void mykernel void notAKernel(int e);
__kernel void third(TEXTURE2D_IN(input)) {}
)CL";
    // The list is compared unsorted, so the names must also come in the order in which the source
    // defines them.
    EXPECT_EQ(render::definedKernelNames(source), (std::vector<std::string>{"first", "second", "third"}));
}

// The fast-math program compiles only the kernels the engine and its damage
// pipeline take from it; the precise program keeps every kernel.
TEST(RenderEngineSetUp, TheFastMathProgramHoldsOnlyTheKernelsTakenFromIt)
{
    const RenderEngine& engine = test::sharedEngine();
    // Reaches the fast-math program through a grain kernel, which works because the shared engine
    // matches native grain and takes this kernel from there. With a precise build behind this
    // pipeline, the lists below would differ.
    const gpu::Program& fast = engine.pipelines.at("coreGrainGenerate").program();
    std::vector<std::string> names = fast.kernelNames();
    std::vector<std::string> expected(render::fastMathKernelNames.begin(), render::fastMathKernelNames.end());
    // Sorted in place and not with sorted(), which would drop duplicates: a kernel reported twice
    // by the program still makes the lists differ.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    const fs::path folder = resourceDirectory();
    // Leaving a kernel out of the fast-math program must not cost the engine its pipeline, so the
    // kernels of both files are looked up in the engine and not in that program.
    for (std::string_view file : {"CoreKernels", "DamageKernels"})
        for (const std::string& kernel : render::definedKernelNames(render::readKernelSource(folder, file)))
            EXPECT_TRUE(engine.pipelines.count(kernel)) << kernel << " has no pipeline";
}

TEST(RenderEngineSetUp, SecondEngineReusesTheCompiledPrograms)
{
    // Makes sure the programs are compiled before the counter is read. When this test runs alone
    // or first, the second engine would otherwise do the compiling and raise the count.
    test::sharedEngine();
    const auto compiled = gpu::Program::compileCount();
    RenderEngine second;
    EXPECT_EQ(gpu::Program::compileCount(), compiled);
    // Engines share their programs but not their command queue.
    EXPECT_NE(second.queue.get(), test::sharedEngine().queue.get());
    EXPECT_EQ(&second.pipelines.at("coreMorphErode").program(),
              &test::sharedEngine().pipelines.at("coreMorphErode").program());
}

TEST(RenderEngineSetUp, EveryKernelFileIsRequired)
{
    for (std::string_view name : render::kernelSourceNames) {
        // A new folder in each round, so that exactly one file is missing and the error can only
        // be about that one. With one folder for all rounds, the files removed earlier would still
        // be absent and might be named instead.
        ResourceFolder folder;
        fs::remove(folder.kernel(name));
        const std::string error = constructionError(folder.path());
        EXPECT_TRUE(contains(error, std::string(name) + ".cl")) << name << ": " << error;
    }
    ResourceFolder folder;
    // The byte E9 opens a three-byte sequence in UTF-8, but a newline follows where a continuation
    // byte belongs, so the text cannot be decoded.
    test::writeFile(folder.kernel("Workspace"), "// caf\xe9\n");
    EXPECT_TRUE(contains(constructionError(folder.path()), "not UTF-8"));
}

TEST(RenderEngineSetUp, CompilerErrorsPassThrough)
{
    ResourceFolder folder;
    folder.append("FilmProfile", "__kernel void broken(__global float* a) { a[0] = notDeclaredAnywhere; }");
    // Written out in place of constructionError because the type of the exception matters here:
    // only a BuildError is caught, and another exception leaves the test and fails it. The
    // undeclared name must appear in the message, which shows that the compiler's own text gets
    // through.
    try {
        RenderEngine engine(folder.path());
        FAIL() << "a broken kernel file was accepted";
    } catch (const gpu::BuildError& error) {
        EXPECT_TRUE(contains(error.what(), "notDeclaredAnywhere")) << error.what();
    }
}

TEST(RenderEngineSetUp, TheCineonCurveMustBeUsable)
{
    ResourceFolder folder;
    const fs::path curve = folder.path() / "Cineon" / "inverse-curve.f32";
    // The length is passed to the constructor because a literal would end at its first zero byte.
    // The file exists and can be read, so the complaint has to be about its format; once it is
    // removed, the message has to name the file instead.
    test::writeFile(curve, std::string(256, '\0'));
    EXPECT_TRUE(contains(constructionError(folder.path()), "correct format"));
    fs::remove(curve);
    EXPECT_TRUE(contains(constructionError(folder.path()), "inverse-curve.f32"));
}

TEST(RenderEngineSetUp, TheDamagePipelineIsPartOfTheEngine)
{
    const RenderEngine& engine = test::sharedEngine();
    ASSERT_NE(engine.damagePipeline, nullptr);
    EXPECT_EQ(engine.damagePipeline->overscanFamilies().size(), 7u);

    // Its errors end construction: here a damage kernel the fast-math program lacks.
    ResourceFolder folder;
    std::string damage = test::readFile(folder.kernel("DamageKernels"));
    const std::string definition = "__kernel void orvelDamageResize(";
    // Guards the replacement below: without a match, find returns npos and replace throws
    // out_of_range, which would hide the real cause, a changed definition in the kernel file.
    ASSERT_NE(damage.find(definition), std::string::npos);
    // Renaming keeps a complete kernel in the source, so what fails is the lookup of the old name
    // and not the compiler. The bracket at the end of the searched text keeps it from matching a
    // longer name that starts the same way.
    damage.replace(damage.find(definition), definition.size(), "__kernel void orvelDamageResizeElsewhere(");
    test::writeFile(folder.kernel("DamageKernels"), damage);
    EXPECT_EQ(constructionError(folder.path()), "Missing Damage shader: orvelDamageResize");
}

TEST(RenderEngineSetUp, GrainKernelsTakeTheirFastMathBuildWhenMatched)
{
    // Grain kernels for this test, added where they do not exist yet: two in
    // CoreKernels (in both programs), one in ExtraKernels (precise only).
    ResourceFolder folder;
    const std::string core = test::readFile(folder.kernel("CoreKernels"));
    // The text of all kernel files together, since a kernel may be defined in any of them and a
    // second definition in the precise program would not compile.
    std::string all;
    for (std::string_view name : render::kernelSourceNames)
        all += test::readFile(folder.kernel(name));
    const auto addKernel = [&](std::string_view file, const std::string& name) {
        // The word before the name and the bracket after it make this a search for the whole name:
        // looking for coreGrainGenerate does not find coreCompactGrainGenerate. The text in all is
        // not updated after an append, so each name may be added only once.
        if (!contains(all, "void " + name + "("))
            folder.append(file, "__kernel void " + name + "(__global float* out) { out[0] = 1.0f; }");
    };
    addKernel("CoreKernels", "coreGrainGenerate");
    addKernel("CoreKernels", "coreGrainResample");
    // True when this test adds the kernel itself, and so only to the precise program. If the
    // sources already define it, nothing is assumed about which programs hold it, and the checks
    // that depend on this are left out.
    const bool compactOnlyPrecise = !contains(all, "void coreCompactGrainGenerate(");
    addKernel("ExtraKernels", "coreCompactGrainGenerate");

    const RenderEngine matched(folder.path(), true);
    const RenderEngine plain(folder.path(), false);
    const gpu::Program* fast = fastMathProgram(folder.path());
    // With matching off, no pipeline may come from the fast-math program, the grain kernels
    // included.
    for (const auto& [name, kernel] : plain.pipelines) {
        EXPECT_NE(&kernel.program(), fast) << name;
    }

    for (const char* name : {"coreGrainGenerate", "coreGrainResample"}) {
        ASSERT_TRUE(matched.pipelines.count(name)) << name;
        EXPECT_EQ(&matched.pipelines.at(name).program(), fast) << name;
    }
    // With matching on, a grain kernel that the fast-math program lacks gets no pipeline at all;
    // the precise build does not step in for it.
    if (compactOnlyPrecise) {
        EXPECT_FALSE(matched.pipelines.count("coreCompactGrainGenerate"));
    }
    for (const auto& [name, kernel] : matched.pipelines) {
        if (name.find("Grain") == std::string::npos) {
            EXPECT_NE(&kernel.program(), fast) << name;
            // Equal addresses show that the matching switch leaves the other kernels alone and
            // that both engines share one precise build for them.
            EXPECT_EQ(&kernel.program(), &plain.pipelines.at(name).program()) << name;
        }
    }
    // The two engines may differ by one pipeline at most, the compact grain kernel: if plain has
    // 50, matched has 49 when this test added that kernel and 50 when it did not.
    EXPECT_EQ(matched.pipelines.size() + (compactOnlyPrecise ? 1 : 0), plain.pipelines.size());
}

// The parts of the precise program share out the costliest kernels: each
// kernel goes to exactly one part, the costliest ones to parts of their own,
// and no part takes longer to get ready than another by more than one
// kernel's cost.
TEST(PrecisePartKernels, ShareTheKernelsOutEvenly)
{
    std::vector<std::string> kernels = render::definedKernelNames(render::preciseProgramSource(resourceDirectory()));
    kernels.push_back(kernels.front()); // a kernel defined twice counts once
    for (std::size_t parts : {std::size_t(1), std::size_t(2), render::cpuPrecisePartCount, std::size_t(40)}) {
        SCOPED_TRACE(parts);
        const auto dealt = render::precisePartKernels(kernels, parts);
        ASSERT_EQ(dealt.size(), parts);
        std::vector<std::string> all;
        // Every kernel's cost, and the photographs' alone (they are dealt
        // first, so they are even among themselves).
        std::vector<float> load, photographs;
        // The largest single cost seen, overall and among the photographs' kernels. They bound how
        // far apart the parts may be in the checks after the loop.
        float costliest = 0.0f, costliestPhotograph = 0.0f;
        for (const auto& part : dealt) {
            all.insert(all.end(), part.begin(), part.end());
            float sum = 0.0f, photographSum = 0.0f;
            for (const std::string& kernel : part) {
                const float ready = render::kernelReadySeconds(kernel);
                sum += ready;
                costliest = std::max(costliest, ready);
                if (costIn(render::firstPictureKernelCosts, kernel)) {
                    photographSum += ready;
                    costliestPhotograph = std::max(costliestPhotograph, ready);
                }
            }
            load.push_back(sum);
            photographs.push_back(photographSum);
        }
        // The size is taken before duplicates are dropped, so a kernel dealt to two parts makes
        // this fail. The next check finds a kernel that was left out or invented; together they
        // mean exactly once.
        EXPECT_EQ(all.size(), sorted(kernels).size());
        EXPECT_EQ(sorted(all), sorted(kernels));
        // One kernel's cost is the gap to expect when each kernel goes to the lightest part so
        // far. With costs 3, 2, 2 and two parts, the loads grow to 3 and 2, then to 3 and 4: a gap
        // of 1, within the costliest 3. The small addition allows for rounding in the float sums.
        EXPECT_LE(*std::max_element(load.begin(), load.end()) - *std::min_element(load.begin(), load.end()),
                  costliest + 1e-4f);
        EXPECT_LE(*std::max_element(photographs.begin(), photographs.end()) -
                      *std::min_element(photographs.begin(), photographs.end()),
                  costliestPhotograph + 1e-4f);
        // The photographs' kernels open the parts in table order, the first in part 0, the second
        // in part 1. The smaller of the two counts ends the loop, as there may be more parts than
        // such kernels or the reverse.
        for (std::size_t i = 0; i < std::min(parts, render::firstPictureKernelCosts.size()); ++i)
            EXPECT_EQ(dealt[i].front(), render::firstPictureKernelCosts[i].kernel);
    }
    EXPECT_EQ(render::precisePartKernels(kernels, 1).front().size(), sorted(kernels).size());
}

// What a kernel costs its part until the builder is ready: a photograph's
// build and compile, only the build of the video frame's (its work-group
// function compiles after) and of every other kernel.
TEST(PrecisePartKernels, CountWhatEachKernelHoldsItsBuilderBeforeReady)
{
    const render::KernelCompileCost photograph = render::firstPictureKernelCosts.back();
    const render::KernelCompileCost video = render::videoFrameKernelCosts.front();
    const render::KernelBuildCost other = render::otherKernelBuildCosts.front();
    // The last two names stand in no table and count the default build time. A name that no source
    // defines is no error here, it simply gets that default.
    const struct {
        std::string_view kernel;
        float seconds;
    } cases[] = {{photograph.kernel, photograph.buildSeconds + photograph.compileSeconds},
                 {video.kernel, video.buildSeconds},
                 {other.kernel, other.buildSeconds},
                 {"orvelAssetGeometry", render::otherKernelBuildSeconds},
                 {"noSuchKernel", render::otherKernelBuildSeconds}};
    for (const auto& entry : cases)
        EXPECT_FLOAT_EQ(render::kernelReadySeconds(entry.kernel), entry.seconds) << entry.kernel;
}

// Every kernel whose cost is known is one of the precise program's, so the
// table follows the kernels as they change.
TEST(PrecisePartKernels, KnowTheCostsOfKernelsThatExist)
{
    const std::vector<std::string> kernels =
        sorted(render::definedKernelNames(render::preciseProgramSource(resourceDirectory())));
    using Table = std::span<const render::KernelCompileCost>;
    // The span type lets two tables of possibly different length stand in one list and go through
    // the same checks.
    for (const Table table : {Table(render::firstPictureKernelCosts), Table(render::videoFrameKernelCosts)}) {
        for (const render::KernelCompileCost& cost : table) {
            EXPECT_TRUE(std::binary_search(kernels.begin(), kernels.end(), std::string(cost.kernel))) << cost.kernel;
            EXPECT_GT(cost.buildSeconds, 0.0f) << cost.kernel;
            EXPECT_GT(cost.compileSeconds, render::otherKernelBuildSeconds) << cost.kernel;
        }
        // Starts at 1 so that each entry has one before it. The falling order is a rule of the
        // tables: the dealing test expects the first entries to head the parts, which only puts
        // the costliest apart if they come first. Equal costs are allowed.
        for (std::size_t i = 1; i < table.size(); ++i)
            EXPECT_GE(table[i - 1].buildSeconds + table[i - 1].compileSeconds,
                      table[i].buildSeconds + table[i].compileSeconds)
                << table[i].kernel;
    }
    // The other kernels' build costs, likewise, each above what a kernel in
    // no table counts.
    for (std::size_t i = 0; i < render::otherKernelBuildCosts.size(); ++i) {
        const render::KernelBuildCost& cost = render::otherKernelBuildCosts[i];
        EXPECT_TRUE(std::binary_search(kernels.begin(), kernels.end(), std::string(cost.kernel))) << cost.kernel;
        EXPECT_GT(cost.buildSeconds, render::otherKernelBuildSeconds) << cost.kernel;
        // The index is unsigned, so looking one back from 0 would wrap round to a huge number.
        if (i > 0) {
            EXPECT_GE(render::otherKernelBuildCosts[i - 1].buildSeconds, cost.buildSeconds) << cost.kernel;
        }
    }
    // A kernel is in one table at most.
    std::vector<std::string> tabled;
    for (const Table table : {Table(render::firstPictureKernelCosts), Table(render::videoFrameKernelCosts)})
        for (const render::KernelCompileCost& cost : table)
            tabled.emplace_back(cost.kernel);
    for (const render::KernelBuildCost& cost : render::otherKernelBuildCosts)
        tabled.emplace_back(cost.kernel);
    // sorted drops repeats, so the sizes differ as soon as a kernel stands in two tables or twice
    // in one: a, b, a would give 2 against 3.
    EXPECT_EQ(sorted(tabled).size(), tabled.size());
}

// On a CPU device the precise program is built in parts, each the whole
// source compiling its share of the kernels; elsewhere it is built whole.
TEST(RenderEngineSetUp, TheEnginesProgramsArePartsOfThePreciseProgramAndTheFastMathOne)
{
    const gpu::Device& device = *gpu::Device::shared();
    const fs::path folder = resourceDirectory();
    const std::string precise = render::preciseProgramSource(folder);
    // Asking for one part gives the whole precise program first and the fast-math program after
    // it. The fast-math program keeps the last place whatever the number of parts, and code that
    // picks programs by index relies on that.
    const auto whole = render::engineProgramSources(folder, 1);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].source, precise);
    EXPECT_EQ(sorted(whole[0].kernels), sorted(render::definedKernelNames(precise)));
    EXPECT_EQ(whole[1].source, render::fastMathProgramSource(folder));
    EXPECT_EQ(whole[1].options, gpu::fastMathOptions);

    EXPECT_EQ(render::precisePartCount(device), device.isGpu() ? 1u : render::cpuPrecisePartCount);
    const auto programs = render::engineProgramSources(device, folder);
    // One more than the precise parts, for the fast-math program at the end.
    ASSERT_EQ(programs.size(), render::precisePartCount(device) + 1);
    std::vector<std::string> all;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto built = render::buildEngineProgram(device, programs, i);
        EXPECT_EQ(sorted(built->kernelNames()), sorted(programs[i].kernels));
        // Leaves out the last program: its kernels are defined in the precise program too, so
        // counting them would look like kernels dealt twice.
        if (i + 1 < programs.size()) {
            EXPECT_EQ(programs[i].options, gpu::preciseOptions);
            all.insert(all.end(), programs[i].kernels.begin(), programs[i].kernels.end());
        }
    }
    EXPECT_EQ(all.size(), sorted(render::definedKernelNames(precise)).size());
    EXPECT_EQ(sorted(all), sorted(render::definedKernelNames(precise)));
    EXPECT_EQ(programs.back().source, render::fastMathProgramSource(folder));
}

// A kernel builder's engine: the programs of its share built, placeholders
// for the others, so that its renders run (and compile) only its kernels.
TEST(RenderEngineSetUp, AProcessBuildingSomeProgramsHasPlaceholdersForTheOthers)
{
    const gpu::Device& device = *gpu::Device::shared();
    const auto programs = render::engineProgramSources(device, resourceDirectory());
    const std::size_t fast = programs.size() - 1;
    // Holds for the whole process: until it is undone, engines get real builds of the first
    // precise part and the fast-math program only.
    render::buildOnlyEnginePrograms({0, fast});
    // The destructor also runs when an ASSERT returns early or an exception passes through.
    // Without it, later tests would get engines with placeholders.
    struct Restore {
        ~Restore() { render::buildEveryEngineProgram(); }
    } restore;
    RenderEngine engine;
    EXPECT_EQ(engine.pipelines.size(), test::sharedEngine().pipelines.size());
    for (const auto& [name, kernel] : engine.pipelines) {
        // Built means dealt to the first precise part or taken from the fast-math program. On a
        // GPU the precise program is one part, so both programs are built and no placeholder is
        // expected.
        const bool built = std::count(programs[0].kernels.begin(), programs[0].kernels.end(), name) > 0 ||
                           &kernel.program() == fastMathProgram(resourceDirectory());
        EXPECT_EQ(kernel.program().isPlaceholder(), !built) << name;
    }
    ASSERT_NE(engine.damagePipeline, nullptr);

    // A look renders to its end with most of its passes skipped.
    FloatImage image(24, 16);
    // Colours step through 0 to 0.8 and alpha is 1. At x 5, y 3, channel 2 the sum is 10, which
    // leaves 1 after division by 9 and gives 0.1.
    for (std::int64_t y = 0; y < 16; ++y)
        for (std::int64_t x = 0; x < 24; ++x)
            for (int c = 0; c < 4; ++c)
                image.pixel(x, y)[c] = c == 3 ? 1.0f : 0.1f * static_cast<float>((x + y + c) % 9);
    RenderSource photo;
    photo.identity = Uuid::random();
    photo.image = std::make_shared<SourceImage>(std::move(image));
    photo.width = 24;
    photo.height = 16;
    photo.colorSpaceName = "Color managed RGB";
    EditRecipe recipe = EditRecipe::initial();
    for (ToolID tool : {ToolID::grain, ToolID::halation, ToolID::bloom, ToolID::print})
        recipe.state(tool)->enabled = true;
    // Only reaching the end counts. With passes skipped, the pixels that come out say nothing and
    // are not looked at.
    EXPECT_NO_THROW(engine.renderImage(photo, recipe, std::nullopt, std::nullopt, 24));

    // Needed before the next engine is made, as Restore acts only at the end of the test; its
    // second call then repeats this one. The new engine shows that no placeholder outlives the
    // limited setting.
    render::buildEveryEngineProgram();
    const RenderEngine whole;
    for (const auto& [name, kernel] : whole.pipelines)
        EXPECT_FALSE(kernel.program().isPlaceholder()) << name;
}

} // namespace
} // namespace orvel
