/*
 * Loads the OpenCL kernel files, joins them into program sources and decides which kernels each
 * program compiles. A small scanner finds the kernels a source defines, and macros put in front of
 * the source turn the unwanted ones into unused functions, so the files themselves are never
 * edited. For a precise program built in parts, the kernels are shared out by their measured costs
 * so that the parts become ready at about the same time. engineProgramSources ties these steps
 * together and returns the precise parts first and the fast-math program last.
 */
#include "OrvelVideo/render/engine/KernelSources.h"

#include "OrvelCore/gpu/Program.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/Utf8.h"

#include <algorithm>
#include <cctype>

namespace orvel::render {

// The bundled OpenCL C sources are tens of kilobytes each.
constexpr std::size_t maxKernelSourceBytes = 4 << 20;

std::filesystem::path kernelSourcePath(const std::filesystem::path& resourceFolder, std::string_view name)
{
    return resourceFolder / "kernels" / (std::string(name) + ".cl");
}

std::string readKernelSource(const std::filesystem::path& resourceFolder, std::string_view name)
{
    const auto path = kernelSourcePath(resourceFolder, name);
    std::string text = readFileBytes(path, maxKernelSourceBytes);
    if (!isValidUtf8(text))
        throw unreadableFileError(path, "it is not UTF-8 text");
    return "#line 1 \"" + path.filename().string() + "\"\n" + text;
}

std::string preciseProgramSource(const std::filesystem::path& resourceFolder)
{
    std::string source;
    for (std::string_view name : kernelSourceNames) {
        source += readKernelSource(resourceFolder, name);
        source += '\n';
    }
    return source;
}

namespace {

// `source` with its comments and the text of its strings (the #line
// directives' file names) blanked out, line feeds kept.
std::string withoutComments(std::string_view source)
{
    std::string out(source);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '"') {
            // Stops on the closing quote, which the outer loop then steps past, so that it is not
            // taken for the start of another string. A line feed also ends the string.
            for (++i; i < out.size() && out[i] != '"' && out[i] != '\n'; ++i)
                out[i] = ' ';
            continue;
        }
        if (out[i] == '/' && out[i + 1] == '/') {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '*') {
            const std::size_t end = out.find("*/", i + 2);
            // A comment that is never closed is blanked to the end of the text.
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            // The outer loop adds one again, so this makes it go on with the character right after
            // the comment.
            --i;
        }
    }
    return out;
}

bool isIdentifierCharacter(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

// Looks for each "kernel" in the blanked text and accepts it only when "void", a name and an
// opening parenthesis follow with nothing but white space between. A kernel with an attribute
// before "void" is not listed.
std::vector<std::string> definedKernelNames(std::string_view source)
{
    const std::string text = withoutComments(source);
    std::vector<std::string> names;
    const auto skipSpace = [&](std::size_t at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return at;
    };
    for (std::size_t at = text.find("kernel"); at != std::string::npos; at = text.find("kernel", at + 1)) {
        std::size_t start = at;
        if (start >= 2 && text.compare(start - 2, 2, "__") == 0)
            start -= 2;
        // Rejects longer words that merely contain it, such as "kernels" or "my_kernel".
        if ((start > 0 && isIdentifierCharacter(text[start - 1])) ||
            (at + 6 < text.size() && isIdentifierCharacter(text[at + 6])))
            continue;
        std::size_t next = skipSpace(at + 6);
        // next can equal the length of the text, which compare accepts as a position; only a
        // larger one would throw.
        if (text.compare(next, 4, "void") != 0 || next + 4 >= text.size() || isIdentifierCharacter(text[next + 4]))
            continue;
        next = skipSpace(next + 4);
        std::size_t end = next;
        while (end < text.size() && isIdentifierCharacter(text[end]))
            ++end;
        if (end == next || skipSpace(end) >= text.size() || text[skipSpace(end)] != '(')
            continue;
        names.emplace_back(text.substr(next, end - next));
    }
    return names;
}

std::string withOnlyKernels(const std::string& source, const std::vector<std::string>& kept)
{
    std::string prologue;
    std::vector<std::string> dropped;
    for (const std::string& name : definedKernelNames(source)) {
        // Skips the kernels to keep and the names already handled, so each dropped kernel gets one
        // macro. If all are kept, the source comes back unchanged.
        if (std::find(kept.begin(), kept.end(), name) != kept.end() ||
            std::find(dropped.begin(), dropped.end(), name) != dropped.end())
            continue;
        dropped.push_back(name);
        // "__kernel void NAME(parameters) {...}" becomes the declaration of
        // another kernel, never defined, and an unused static definition.
        prologue += "#define " + name + "(...) orvelUnusedKernel_" + name +
                    "(__VA_ARGS__); static void orvelDroppedKernel_" + name + "(__VA_ARGS__)\n";
    }
    // The macros must come before the definitions they rewrite. They do not upset the line numbers
    // in compiler messages, because each file read by readKernelSource begins with its own #line
    // directive.
    return prologue + source;
}

std::string fastMathProgramSource(const std::filesystem::path& resourceFolder)
{
    const std::string files =
        readKernelSource(resourceFolder, "CoreKernels") + '\n' + readKernelSource(resourceFolder, "DamageKernels");
    return withOnlyKernels(files, std::vector<std::string>(fastMathKernelNames.begin(), fastMathKernelNames.end()));
}

// The first table that lists the kernel decides: extraFinishBaked gives 0.31 + 2.18 = 2.49,
// extraVideoOutput only its build time of 0.06, and an unlisted kernel 0.025.
float kernelReadySeconds(std::string_view kernel)
{
    for (const KernelCompileCost& cost : firstPictureKernelCosts)
        if (cost.kernel == kernel)
            return cost.buildSeconds + cost.compileSeconds;
    for (const KernelCompileCost& cost : videoFrameKernelCosts)
        if (cost.kernel == kernel)
            return cost.buildSeconds;
    for (const KernelBuildCost& cost : otherKernelBuildCosts)
        if (cost.kernel == kernel)
            return cost.buildSeconds;
    return otherKernelBuildSeconds;
}

std::vector<std::vector<std::string>> precisePartKernels(const std::vector<std::string>& kernels,
                                                         std::size_t parts)
{
    // At least one part, as min_element below needs an element to point at.
    parts = std::max<std::size_t>(parts, 1);
    // The kernels of the tables in their order (the costliest first), then
    // the others in source order.
    std::vector<std::string> order;
    // Ignores table entries the program does not define, and names already in the order.
    const auto add = [&](std::string_view name) {
        if (std::find(kernels.begin(), kernels.end(), name) != kernels.end() &&
            std::find(order.begin(), order.end(), name) == order.end())
            order.emplace_back(name);
    };
    for (const KernelCompileCost& cost : firstPictureKernelCosts)
        add(cost.kernel);
    for (const KernelCompileCost& cost : videoFrameKernelCosts)
        add(cost.kernel);
    for (const KernelBuildCost& cost : otherKernelBuildCosts)
        add(cost.kernel);
    for (const std::string& name : kernels)
        add(name);
    std::vector<std::vector<std::string>> dealt(parts);
    std::vector<float> load(parts, 0.0f);
    for (const std::string& name : order) {
        // With two parts, extraFinishBaked (2.49) goes to the first and extraLightMix (1.92) to
        // the second, which is then still the lighter one and also takes extraErodeBlend (1.72).
        // Placing the costly kernels first lets the cheap ones even out the loads. With more parts
        // than kernels, some parts stay empty.
        const std::size_t part = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        dealt[part].push_back(name);
        load[part] += kernelReadySeconds(name);
    }
    return dealt;
}

std::vector<EngineProgramSource> engineProgramSources(const std::filesystem::path& resourceFolder,
                                                      std::size_t preciseParts)
{
    std::vector<EngineProgramSource> programs;
    const std::string precise = preciseProgramSource(resourceFolder);
    const std::vector<std::string> kernels = definedKernelNames(precise);
    if (preciseParts <= 1) {
        programs.push_back({precise, gpu::preciseOptions, precisePartKernels(kernels, 1).front()});
    } else {
        // Each part carries the whole precise source. The braces evaluate from left to right, so
        // withOnlyKernels reads the list before it is moved into the same entry; the two must not
        // change places.
        for (std::vector<std::string>& part : precisePartKernels(kernels, preciseParts))
            programs.push_back({withOnlyKernels(precise, part), gpu::preciseOptions, std::move(part)});
    }
    programs.push_back({fastMathProgramSource(resourceFolder), gpu::fastMathOptions,
                        std::vector<std::string>(fastMathKernelNames.begin(), fastMathKernelNames.end())});
    return programs;
}

} // namespace orvel::render
