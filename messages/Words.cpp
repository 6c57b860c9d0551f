#include "messages/Words.h"

#include <algorithm>
#include <cassert>

namespace messages {

std::string fill(std::string_view sentence, const std::vector<Value>& values)
{
    std::string text;
    text.reserve(sentence.size());
    while (!sentence.empty()) {
        const std::size_t open = sentence.find('{');
        const std::size_t close = open == std::string_view::npos ? open : sentence.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view name = sentence.substr(open + 1, close - open - 1);
        const auto value =
            std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.name == name; });
        assert(value != values.end() && "a placeholder with no value");
        text.append(sentence.substr(0, open));
        text.append(value != values.end() ? value->text : std::string(sentence.substr(open, close - open + 1)));
        sentence.remove_prefix(close + 1);
    }
    text.append(sentence);
    return text;
}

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
