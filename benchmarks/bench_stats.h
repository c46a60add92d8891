// The statistics the benchmark programs print.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

// The value below which the share P (0 to 1) of the values lie: the value at
// index P * size of the sorted values (the last one at most).
inline double Percentile(std::vector<double> v, double P) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(P * static_cast<double>(v.size())));
    return v[i];
}

// The middle value (the upper one of an even count).
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times of two ways of doing the same work, measured in turns: Warmup untimed
// rounds of both first (threads, connections and caches of both settle),
// then Rounds timed rounds, A first in even rounds and B first in odd ones,
// so that neither always runs on what the other left behind and a slower
// stretch of a shared machine falls on both. Tidy runs after each call,
// untimed (what the caller keeps of a call is freed there). Each function
// gives false to end the measurement (its own message printed).
template <typename FA, typename FB, typename FT>
bool TimeInTurns(int Warmup, int Rounds, FA&& A, FB&& B, FT&& Tidy, std::vector<double>& AMs,
                 std::vector<double>& BMs) {
    const auto timed = [&Tidy](auto& Fn, std::vector<double>* Out) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = Fn();
        const auto end = std::chrono::steady_clock::now();
        Tidy();
        if (ok && Out)
            Out->push_back(std::chrono::duration<double, std::milli>(end - start).count());
        return ok;
    };
    for (int round = 0; round < Warmup + Rounds; ++round) {
        const bool timedRound = round >= Warmup;
        std::vector<double>* a = timedRound ? &AMs : nullptr;
        std::vector<double>* b = timedRound ? &BMs : nullptr;
        const bool aFirst = round % 2 == 0;
        if (!(aFirst ? timed(A, a) && timed(B, b) : timed(B, b) && timed(A, a)))
            return false;
    }
    return true;
}

// The ratios A / B of the rounds measured in turns.
inline std::vector<double> RoundRatios(const std::vector<double>& AMs,
                                       const std::vector<double>& BMs) {
    std::vector<double> r;
    for (size_t i = 0; i < AMs.size() && i < BMs.size(); ++i)
        r.push_back(AMs[i] / BMs[i]);
    return r;
}
