#include "EngineTestSupport.h"

#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/engine/KernelSources.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvel {
namespace {

namespace fs = std::filesystem;

// A resource folder of our own: the kernel sources and the Cineon curve are
// copies that a test may change, everything else links to the build's.
class ResourceFolder {
public:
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
        std::ofstream(kernel(kernelFile), std::ios::app) << "\n" << text << "\n";
    }

private:
    test::TempDir dir_;
};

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

TEST(RenderEngineSetUp, StartsWithItsInitialStateAndEveryKernel)
{
    // A fresh engine: the shared one carries the state of other tests' renders.
    RenderEngine engine;
    EXPECT_EQ(engine.videoTimer, 0.37f);
    EXPECT_FALSE(engine.videoAllocationChecks);
    EXPECT_FALSE(engine.videoDisplayOutput);
    EXPECT_TRUE(engine.lastFrameMetrics.empty());
    EXPECT_EQ(engine.checkpointByteLimit, 268435456);
    EXPECT_EQ(engine.originalPreviewByteLimit, 50331648);
    EXPECT_EQ(engine.rawPreviewByteLimit, 335544320);
    EXPECT_EQ(engine.colorSpace, EngineColorSpace::sRGB);
    EXPECT_EQ(engine.videoColorSpace, EngineColorSpace::rec709);

    for (const char* name : {"coreConvolveLine", "coreResampleBilinear", "coreMorphDilate", "coreMorphErode",
                             "coreGaussianExtract", "coreGaussianConvolve", "coreGaussianMergeChannel"})
        EXPECT_TRUE(engine.pipelines.count(name)) << name;
    // One pipeline per kernel of the precise program, each from that program
    // unless it is a grain kernel.
    const gpu::Program& precise = engine.pipelines.at("coreResampleBilinear").program();
    EXPECT_EQ(engine.pipelines.size(), precise.kernelNames().size());
    EXPECT_EQ(&engine.pipelines.at("coreConvolveLine").program(), &precise);

    ASSERT_NE(engine.neutralMask, nullptr);
    EXPECT_EQ(test::download(engine, engine.neutralMask).rgba, (std::vector<float>{1, 1, 1, 1}));
    ASSERT_NE(engine.cineonLUT, nullptr);
    EXPECT_TRUE(engine.cineonLUT->is3D());
    EXPECT_EQ(engine.cineonLUT->depth(), 65u);
}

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
    EXPECT_EQ(render::definedKernelNames(source), (std::vector<std::string>{"first", "second", "third"}));
}

// The fast-math program compiles only the kernels the engine and its damage
// pipeline take from it; the precise program keeps every kernel.
TEST(RenderEngineSetUp, TheFastMathProgramHoldsOnlyTheKernelsTakenFromIt)
{
    const RenderEngine& engine = test::sharedEngine();
    const gpu::Program& fast = engine.pipelines.at("coreGrainGenerate").program();
    std::vector<std::string> names = fast.kernelNames();
    std::vector<std::string> expected(render::fastMathKernelNames.begin(), render::fastMathKernelNames.end());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    const fs::path folder = resourceDirectory();
    for (std::string_view file : {"CoreKernels", "DamageKernels"})
        for (const std::string& kernel : render::definedKernelNames(render::readKernelSource(folder, file)))
            EXPECT_TRUE(engine.pipelines.count(kernel)) << kernel << " has no pipeline";
}

TEST(RenderEngineSetUp, SecondEngineReusesTheCompiledPrograms)
{
    test::sharedEngine();
    const auto compiled = gpu::Program::compileCount();
    RenderEngine second;
    EXPECT_EQ(gpu::Program::compileCount(), compiled);
    EXPECT_NE(second.queue.get(), test::sharedEngine().queue.get());
    EXPECT_EQ(&second.pipelines.at("coreMorphErode").program(),
              &test::sharedEngine().pipelines.at("coreMorphErode").program());
}

TEST(RenderEngineSetUp, EveryKernelFileIsRequired)
{
    for (std::string_view name : render::kernelSourceNames) {
        ResourceFolder folder;
        fs::remove(folder.kernel(name));
        const std::string error = constructionError(folder.path());
        EXPECT_TRUE(contains(error, std::string(name) + ".cl")) << name << ": " << error;
    }
    ResourceFolder folder;
    test::writeFile(folder.kernel("Workspace"), "// caf\xe9\n");
    EXPECT_TRUE(contains(constructionError(folder.path()), "not UTF-8"));
}

TEST(RenderEngineSetUp, CompilerErrorsPassThrough)
{
    ResourceFolder folder;
    folder.append("FilmProfile", "__kernel void broken(__global float* a) { a[0] = notDeclaredAnywhere; }");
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
    ASSERT_NE(damage.find(definition), std::string::npos);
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
    std::string all;
    for (std::string_view name : render::kernelSourceNames)
        all += test::readFile(folder.kernel(name));
    const auto addKernel = [&](std::string_view file, const std::string& name) {
        if (!contains(all, "void " + name + "("))
            folder.append(file, "__kernel void " + name + "(__global float* out) { out[0] = 1.0f; }");
    };
    addKernel("CoreKernels", "coreGrainGenerate");
    addKernel("CoreKernels", "coreGrainResample");
    const bool compactOnlyPrecise = !contains(all, "void coreCompactGrainGenerate(");
    addKernel("ExtraKernels", "coreCompactGrainGenerate");

    const RenderEngine matched(folder.path(), true);
    const RenderEngine plain(folder.path(), false);
    const gpu::Program& precise = plain.pipelines.at("coreResampleBilinear").program();
    for (const auto& [name, kernel] : plain.pipelines) {
        EXPECT_EQ(&kernel.program(), &precise) << name;
    }

    for (const char* name : {"coreGrainGenerate", "coreGrainResample"}) {
        ASSERT_TRUE(matched.pipelines.count(name)) << name;
        EXPECT_NE(&matched.pipelines.at(name).program(), &precise) << name;
    }
    if (compactOnlyPrecise) {
        EXPECT_FALSE(matched.pipelines.count("coreCompactGrainGenerate"));
    }
    for (const auto& [name, kernel] : matched.pipelines) {
        if (name.find("Grain") == std::string::npos) {
            EXPECT_EQ(&kernel.program(), &precise) << name;
        }
    }
    EXPECT_EQ(matched.pipelines.size() + (compactOnlyPrecise ? 1 : 0), plain.pipelines.size());
}

} // namespace
} // namespace orvel
