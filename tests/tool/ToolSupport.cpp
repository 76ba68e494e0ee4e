#include "ToolSupport.h"

#include <cstring>
#include <sstream>

#include "TestSupport.h"

namespace tooltest {

Run Divarado(const std::vector<std::string>& args) {
    static int counter = 0;
    const std::string errPath =
        ddtest::TempDir("tool-run") + "/stderr" + std::to_string(counter++) + ".txt";
    std::string command = ddtest::Quote(DIVARADO_PATH);
    for (const std::string& a : args) command += " " + ddtest::Quote(a);
    command += " </dev/null 2>" + ddtest::Quote(errPath);
    Run run;
    run.out = ddtest::RunOutput(command, &run.status);
    const std::vector<std::uint8_t> err = ddtest::ReadFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

std::vector<float> Floats(const std::string& bytes) {
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tooltest
