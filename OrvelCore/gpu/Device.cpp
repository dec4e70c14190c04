/*
 * Lists the OpenCL devices of every platform, picks one by an environment request and builds the
 * process's single Device from it. Device::shared() starts the choice once; the constructor then
 * reads the device's identity, features and texture storage before it creates the context. Device
 * queries that fail come back as empty text or zero, so a property the device does not know reads
 * as an absent feature, not as an error. When no device fits, or its context cannot be created,
 * the result is null and a line on stderr.
 */
#include "OrvelCore/gpu/Device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace orvel::gpu {

namespace {

// Asks twice, first for the length and then for the text. A failed first query gives an empty
// string.
std::string platformText(cl_platform_id platform, cl_platform_info what)
{
    std::size_t size = 0;
    if (clGetPlatformInfo(platform, what, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    clGetPlatformInfo(platform, what, size, text.data(), nullptr);
    // The reported size counts the terminating null: "abc" arrives as 4 bytes and is cut to 3
    // here, so that later searches and comparisons see the text alone.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

std::string deviceText(cl_device_id device, cl_device_info what)
{
    std::size_t size = 0;
    if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    clGetDeviceInfo(device, what, size, text.data(), nullptr);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// T must be the type OpenCL defines for the property, since the query fails when the value does
// not fit in T. Failure answers zero, which callers read as "no".
template <class T> T deviceValue(cl_device_id device, cl_device_info what)
{
    T value{};
    if (clGetDeviceInfo(device, what, sizeof value, &value, nullptr) != CL_SUCCESS)
        return T{};
    return value;
}

// Matches whole words in a space-separated list, so "cl_khr_fp16" is not found inside a longer
// extension name that merely begins with it.
bool hasWord(const std::string& list, const std::string& word)
{
    std::size_t at = 0;
    while ((at = list.find(word, at)) != std::string::npos) {
        const bool startOk = at == 0 || list[at - 1] == ' ';
        const std::size_t end = at + word.size();
        const bool endOk = end == list.size() || list[end] == ' ';
        if (startOk && endOk)
            return true;
        // A word without spaces cannot start again as a whole word inside the match just rejected,
        // so the search resumes after it.
        at = end;
    }
    return false;
}

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Candidate {
    cl_platform_id platform;
    cl_device_id device;
    bool isGpu;
    std::string name;
    std::string platformName;
};

// The order of this list, platforms first and then their devices, is what a numeric request
// counts. Devices filtered out below take no number.
std::vector<Candidate> allDevices()
{
    std::vector<Candidate> found;
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0)
        return found;
    std::vector<cl_platform_id> platforms(platformCount);
    clGetPlatformIDs(platformCount, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms) {
        cl_uint count = 0;
        // A platform without devices reports an error here; it is skipped so that the remaining
        // platforms are still searched.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count) != CL_SUCCESS || count == 0)
            continue;
        std::vector<cl_device_id> devices(count);
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, devices.data(), nullptr);
        for (cl_device_id device : devices) {
            // Image support is required even of devices that will keep textures in buffers. A
            // query that fails reads as false and also drops the device.
            if (!deviceValue<cl_bool>(device, CL_DEVICE_AVAILABLE) ||
                !deviceValue<cl_bool>(device, CL_DEVICE_COMPILER_AVAILABLE) ||
                !deviceValue<cl_bool>(device, CL_DEVICE_IMAGE_SUPPORT))
                continue;
            const auto type = deviceValue<cl_device_type>(device, CL_DEVICE_TYPE);
            found.push_back({platform, device, (type & CL_DEVICE_TYPE_GPU) != 0,
                             deviceText(device, CL_DEVICE_NAME), platformText(platform, CL_PLATFORM_NAME)});
        }
    }
    return found;
}

// The tests run from the narrowest form to the widest: nothing, a keyword, a number, then a piece
// of a name. For a CPU at 0 and a GPU at 1, no request gives 1, "0" gives 0 and "2" gives no
// device.
std::optional<std::size_t> pick(const std::vector<Candidate>& devices, const char* request)
{
    const auto firstOf = [&](bool gpu) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].isGpu == gpu)
                return i;
        return std::nullopt;
    };
    if (!request || !*request) {
        if (auto gpu = firstOf(true))
            return gpu;
        return devices.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    const std::string wanted = lower(request);
    if (wanted == "gpu")
        return firstOf(true);
    if (wanted == "cpu")
        return firstOf(false);
    // The text is not empty here, so all_of cannot succeed by default. A number too large for
    // strtoull saturates and fails the range test below.
    if (std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const auto index = std::strtoull(wanted.c_str(), nullptr, 10);
        return index < devices.size() ? std::optional<std::size_t>(index) : std::nullopt;
    }
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (lower(devices[i].name).find(wanted) != std::string::npos ||
            lower(devices[i].platformName).find(wanted) != std::string::npos)
            return i;
    return std::nullopt;
}

} // namespace

std::optional<TextureStorage> parseTextureStorage(std::string_view request)
{
    const std::string wanted = lower(std::string(request));
    if (wanted == "images")
        return TextureStorage::images;
    if (wanted == "buffers")
        return TextureStorage::buffers;
    return std::nullopt;
}

// A valid request outranks the device type: a CPU device gets buffers for an empty request but
// images for "Images".
TextureStorage textureStorageFor(cl_device_type type, std::string_view request)
{
    if (auto requested = parseTextureStorage(request))
        return *requested;
    return (type & CL_DEVICE_TYPE_CPU) != 0 ? TextureStorage::buffers : TextureStorage::images;
}

const char* textureStorageName(TextureStorage storage)
{
    return storage == TextureStorage::buffers ? "buffers" : "images";
}

// Device names this struct as a friend, which gives it the private constructor and context_. It
// has to stay outside the unnamed namespace, or it would be a different type from that friend.
struct DeviceChoice {
    static std::unique_ptr<Device> make()
    {
        const char* request = std::getenv("ORVEL_OPENCL_DEVICE");
        const auto devices = allDevices();
        const auto chosen = pick(devices, request);
        if (!chosen) {
            if (request && *request)
                std::fprintf(stderr, "OpenCL: no device matches ORVEL_OPENCL_DEVICE=%s\n", request);
            else
                std::fprintf(stderr, "OpenCL: no usable device\n");
            return nullptr;
        }
        const Candidate& c = devices[*chosen];
        // std::make_unique could not reach the private constructor, hence the plain new.
        std::unique_ptr<Device> device(new Device(c.platform, c.device));
        // The constructor does not throw when the context fails; it leaves context_ null, and this
        // test turns that into "no device".
        if (!device->context_) {
            std::fprintf(stderr, "OpenCL: cannot create a context on %s\n", c.name.c_str());
            return nullptr;
        }
        std::fprintf(stderr, "OpenCL device: %s (%s, %s, textures in %s)\n", c.name.c_str(),
                     c.platformName.c_str(), c.isGpu ? "GPU" : "CPU",
                     textureStorageName(device->textureStorage()));
        return device;
    }
};

Device::Device(cl_platform_id platform, cl_device_id device) : device_(device)
{
    name_ = deviceText(device, CL_DEVICE_NAME);
    platformName_ = platformText(platform, CL_PLATFORM_NAME);
    vendor_ = deviceText(device, CL_DEVICE_VENDOR);
    deviceVersion_ = deviceText(device, CL_DEVICE_VERSION);
    driverVersion_ = deviceText(device, CL_DRIVER_VERSION);
    platformVersion_ = platformText(platform, CL_PLATFORM_VERSION);
    const auto type = deviceValue<cl_device_type>(device, CL_DEVICE_TYPE);
    isGpu_ = (type & CL_DEVICE_TYPE_GPU) != 0;
    const char* request = std::getenv("ORVEL_OPENCL_TEXTURES");
    if (request && *request && !parseTextureStorage(request))
        std::fprintf(stderr, "OpenCL: ORVEL_OPENCL_TEXTURES=%s is neither images nor buffers; ignored\n",
                     request);
    // Has to be settled before textureWrites3D is worked out below, which depends on it.
    textureStorage_ = textureStorageFor(type, request ? request : "");

    const std::string extensions = deviceText(device, CL_DEVICE_EXTENSIONS);
    features_.halfArithmetic = hasWord(extensions, "cl_khr_fp16");
    features_.imageWrites3D = hasWord(extensions, "cl_khr_3d_image_writes");
    features_.textureWrites3D = features_.imageWrites3D || textureStorage_ == TextureStorage::buffers;
    // OpenCL C 2.0 has read-write images; 3.0 makes them an optional feature
    // that the device must announce.
    const std::string cVersion = deviceText(device, CL_DEVICE_OPENCL_C_VERSION); // "OpenCL C 1.2 ..."
    // Character 9 is the major version digit: '1' in "OpenCL C 1.2", '3' in "OpenCL C 3.0". The
    // length test comes first so that the index is valid.
    const bool atLeast20 =
        cVersion.size() > 9 && cVersion.compare(0, 9, "OpenCL C ") == 0 && cVersion[9] >= '2';
    features_.readWriteImages =
        atLeast20 && deviceValue<cl_uint>(device, CL_DEVICE_MAX_READ_WRITE_IMAGE_ARGS) > 0;
    // The smaller limit is kept so that one number bounds both sides.
    features_.maxImage2D = std::min(deviceValue<std::size_t>(device, CL_DEVICE_IMAGE2D_MAX_WIDTH),
                                    deviceValue<std::size_t>(device, CL_DEVICE_IMAGE2D_MAX_HEIGHT));
    features_.maxImage3D = std::min({deviceValue<std::size_t>(device, CL_DEVICE_IMAGE3D_MAX_WIDTH),
                                     deviceValue<std::size_t>(device, CL_DEVICE_IMAGE3D_MAX_HEIGHT),
                                     deviceValue<std::size_t>(device, CL_DEVICE_IMAGE3D_MAX_DEPTH)});

    // The list is pairs of name and value closed by a zero. Naming the platform matters where
    // several are installed.
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                reinterpret_cast<cl_context_properties>(platform), 0};
    cl_int status = CL_SUCCESS;
    context_ = clCreateContext(properties, 1, &device_, nullptr, nullptr, &status);
    if (status != CL_SUCCESS)
        context_ = nullptr;
}

Device::~Device()
{
    if (context_)
        clReleaseContext(context_);
}

// The local static is initialised once even when several threads arrive together, and a null
// result is kept too, so a failed choice is not tried again.
const Device* Device::shared()
{
    // Never destroyed: engines and their completion callbacks may outlive
    // static destruction order, and the process ends with the context anyway.
    static Device* const device = DeviceChoice::make().release();
    return device;
}

} // namespace orvel::gpu
