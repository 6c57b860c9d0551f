#pragma once
// Setting and clearing environment variables in tests, on Windows and elsewhere.

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

inline void setEnvironment(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void clearEnvironment(const std::string& name)
{
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");   // an empty value removes the variable on Windows
#else
    ::unsetenv(name.c_str());
#endif
}

// Restores one environment variable, as it was when this was made, when it goes.
class SavedVariable {
public:
    explicit SavedVariable(std::string name) : name_(std::move(name))
    {
        if (const char* value = std::getenv(name_.c_str())) {
            value_ = value;
        }
    }
    ~SavedVariable()
    {
        if (value_) {
            setEnvironment(name_, *value_);
        } else {
            clearEnvironment(name_);
        }
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> value_;
};

} // namespace testsupport
