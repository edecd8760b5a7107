/*
 * Reads metrics in the Prometheus text form strictly, line by line, into samples and types, and
 * stops at the first line that breaks a rule, with the reason in the error. Samples are keyed by
 * name plus labels exactly as written, which is the key Get expects.
 */
#include "tests/server/ops/MetricsParser.h"

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace ops_test {

double Metrics::Get(const std::string& key) const {
    const auto found = samples.find(key);
    return found == samples.end() ? -1 : found->second;
}

bool ParseMetrics(const std::string& text, Metrics& metrics, std::string& error) {
    static const std::regex kHelp(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \S.*)");
    static const std::regex kType(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge))");
    // Group 2 is the whole label block and group 4 the value. Label values with a quote or
    // backslash do not match, nor does a timestamp after the value.
    static const std::regex kSample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")*\})? (\S+))");
    metrics = Metrics{};
    // getline would take an unfinished last line without complaint, so a text cut short is caught
    // here.
    if (text.empty() || text.back() != '\n') {
        error = "the text does not end with a line end";
        return false;
    }
    std::set<std::string> helped;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, kHelp)) {
            helped.insert(m[1]);
        } else if (std::regex_match(line, m, kType)) {
            metrics.types[m[1]] = m[2];
            if (m[2] == "counter" && !m[1].str().ends_with("_total")) {
                error = "counter without _total: " + line;
                return false;
            }
        } else if (std::regex_match(line, m, kSample)) {
            const std::string name = m[1];
            if (!helped.count(name) || !metrics.types.count(name)) {
                error = "sample before its HELP and TYPE: " + line;
                return false;
            }
            char* end = nullptr;
            const std::string value = m[4];
            const double number = std::strtod(value.c_str(), &end);
            // strtod must use up the whole value: "12x" stops at the x and is refused.
            if (end != value.c_str() + value.size()) {
                error = "not a number: " + line;
                return false;
            }
            // Without labels group 2 is empty and the key is the bare name. emplace does not
            // overwrite, which is how a repeated series is noticed.
            const std::string key = name + m[2].str();
            if (!metrics.samples.emplace(key, number).second) {
                error = "sample twice: " + line;
                return false;
            }
        } else {
            error = "not a metrics line: " + line;
            return false;
        }
    }
    return true;
}

}  // namespace ops_test
