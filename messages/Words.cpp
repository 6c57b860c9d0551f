#include "messages/Words.h"

namespace messages {

std::string pathText(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::string quoted(const std::filesystem::path& path)
{
    return '"' + pathText(path) + '"';
}

std::filesystem::path pathFromUtf8(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string runName(rewrite::RunKind kind, RunForm form)
{
    const char* done = "transformed";
    const char* noun = "run";
    const char* a = "a run";
    switch (kind) {
    case rewrite::RunKind::Encode:
        done = "encoded";
        noun = "encode";
        a = "an encode";
        break;
    case rewrite::RunKind::Decode:
        done = "decoded";
        noun = "decode";
        a = "a decode";
        break;
    case rewrite::RunKind::Transform:
        break;
    }
    switch (form) {
    case RunForm::Done: return done;
    case RunForm::A: return a;
    case RunForm::AnEarlier: return std::string("an earlier ") + noun;
    case RunForm::TheEarlier: break;
    }
    return std::string("the earlier ") + noun;
}

std::string byteRanges(const std::vector<rewrite::ByteRange>& ranges)
{
    std::string text;
    for (const rewrite::ByteRange& range : ranges) {
        text += text.empty() ? "bytes " : ", ";
        text += std::to_string(range.begin) + " to " + std::to_string(range.end - 1);
    }
    return text;
}

} // namespace messages
