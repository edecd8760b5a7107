#pragma once

#include <map>
#include <string>

namespace ops_test {

// A reading of the Prometheus text format, checked as it is read: every
// line is a HELP, a TYPE (counter or gauge) or a sample; a sample's family
// has its HELP and TYPE before it; names are valid and counters end in
// _total; values are numbers; no sample comes twice.
struct Metrics {
    // By name with its labels as written: gwa_players, x_total{reason="full"}.
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;

    bool Has(const std::string& key) const { return samples.count(key) != 0; }
    double Get(const std::string& key) const;
};

// False, with the first fault in `error`, when the text breaks a rule.
bool ParseMetrics(const std::string& text, Metrics& metrics, std::string& error);

}  // namespace ops_test
