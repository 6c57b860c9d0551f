// libFuzzer target: the vectorised cipher must give the bytes of the step-by-step definition,
// for every key and data the fuzzer can think of.
//
// Input: two bytes of key length (little-endian, at most what is left), the key, then the data.

#include "cipher/KeyStreamCipher.h"

#include "ReferenceCipher.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    std::size_t keyLength = input[0] | (std::size_t{input[1]} << 8);
    input += 2;
    size -= 2;
    if (keyLength == 0 || keyLength > size) {
        return 0;
    }
    std::string key(reinterpret_cast<const char*>(input), keyLength);
    std::string data(reinterpret_cast<const char*>(input + keyLength), size - keyLength);

    std::string expectedKey = key;
    std::string expectedData = data;
    reference::keyStreamCipher(expectedData, expectedKey);

    cipher::KeyStreamCipher(data, key);
    if (data != expectedData || key != expectedKey) {
        std::abort();
    }
    return 0;
}
