#pragma once

// Helpers shared by the stage tests: one engine per program (from
// EngineTestSupport.h), command lists run to completion, recipes and image
// statistics.

#include "OrvelCore/recipe/EditRecipe.h"
#include "tests/OrvelVideo/render/EngineTestSupport.h"

#include <cmath>
#include <functional>
#include <string>

namespace orvel::test {

// Records with `encode`, commits and waits; answers what `encode` returned.
inline gpu::ImageRef runToCompletion(RenderEngine& engine,
                                     const std::function<gpu::ImageRef(gpu::CommandList&)>& encode)
{
    gpu::CommandList list(*engine.queue);
    gpu::ImageRef result = encode(list);
    list.commit();
    list.waitUntilCompleted();
    if (list.status() != gpu::CommandList::Status::completed)
        throw std::runtime_error("GPU work failed: " + list.completion().error);
    return result;
}

// Takes a kernel out of the engine for the life of the object.
class RemovedKernel {
public:
    RemovedKernel(RenderEngine& engine, const std::string& name) : engine_(engine), name_(name)
    {
        const auto found = engine.pipelines.find(name);
        if (found != engine.pipelines.end()) {
            kernel_ = found->second;
            engine.pipelines.erase(found);
        }
    }
    ~RemovedKernel()
    {
        if (kernel_)
            engine_.pipelines.emplace(name_, *kernel_);
    }
    RemovedKernel(const RemovedKernel&) = delete;
    RemovedKernel& operator=(const RemovedKernel&) = delete;

private:
    RenderEngine& engine_;
    std::string name_;
    std::optional<gpu::Kernel> kernel_;
};

// The message of what `body` throws, empty when it throws nothing.
inline std::string thrownMessage(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Mean and standard deviation of channel `channel` of a - b over the
// columns [x0, x1).
struct Spread {
    double mean = 0;
    double deviation = 0;
};
inline Spread residual(const HostImage& a, const HostImage& b, int channel = 0, int x0 = 0, int x1 = -1)
{
    if (x1 < 0)
        x1 = a.width;
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const double d = a.at(x, y)[channel] - b.at(x, y)[channel];
            sum += d;
            squares += d * d;
            ++count;
        }
    const double mean = sum / count;
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

// Pearson correlation of two equally long sequences.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace orvel::test
