/*
 * Computes SHA-256 digests with OpenSSL, from memory or from a file, and prints them as
 * hexadecimal. Both entry points start a DigestContext, feed it bytes through update and call
 * finish once, as the context takes no more data afterwards.
 */
#include "OrvelCore/support/Sha256.h"

#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace orvel {
namespace {

struct DigestContext {
    DigestContext() : context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is unavailable");
    }
    void update(const void* data, size_t size) { EVP_DigestUpdate(context.get(), data, size); }
    Sha256Digest finish()
    {
        Sha256Digest digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context.get(), digest.data(), &length);
        return digest;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context;
};

} // namespace

Sha256Digest sha256(std::string_view bytes)
{
    DigestContext context;
    context.update(bytes.data(), bytes.size());
    return context.finish();
}

Sha256Digest sha256OfFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path.string());
    DigestContext context;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes still count,
        // so gcount decides and not the stream state.
        if (in.gcount() > 0)
            context.update(buffer, static_cast<size_t>(in.gcount()));
    }
    // Reaching the end also stops the loop; only bad() tells a real read error from it.
    if (in.bad())
        throw std::runtime_error("Cannot read " + path.string());
    return context.finish();
}

std::string hexString(const Sha256Digest& digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (auto byte : digest) {
        // High half first: the byte 0xA7 gives "a", then "7".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

} // namespace orvel
