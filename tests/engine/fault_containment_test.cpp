// Hardware faults inside the engine end the call, not the process; faults elsewhere keep the handling that
// was in place before the binding's.
#include "engine/fault_containment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <thread>

#include "engine_fixture.h"

namespace {

using Engine_FaultContainment = EngineTest;

// Each scripted fault with the signal that it raises.
struct HardwareFault {
    int fault;
    int signal;
};
const HardwareFault kHardwareFaults[] = {{QVX_SE_FAULT_SEGV, SIGSEGV}, {QVX_SE_FAULT_BUS, SIGBUS},
                                         {QVX_SE_FAULT_FPE, SIGFPE}, {QVX_SE_FAULT_ILL, SIGILL},
                                         {QVX_SE_FAULT_STACK, SIGSEGV}};

// The buffers are released on the fault path too (LSan reports them at exit otherwise). Each fault is
// counted and reported with its signal.
TEST_F(Engine_FaultContainment, RecognitionFaultFailsTheCallAndTheNextCallWorks) {
    load_full_engine();
    script_single_region(17, 0.9f);
    uint64_t faults = 0;
    for (const HardwareFault& f : kHardwareFaults) {
        SCOPED_TRACE(f.fault);
        se.qvx_se_set_fault(QVX_SE_ENTRY_RECOG, f.fault);
        JPEngineCallReport report;
        EXPECT_FALSE(api.jp_plate_recog(image, "", false, false, false, false, false, false, processingTime, results,
                                        &report));
        EXPECT_EQ(report.end, JPEngineCallEnd::faulted);
        EXPECT_EQ(report.signal, f.signal);
        EXPECT_EQ(api.containedFaults.load(), ++faults);
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(processingTime, -12345);
        se.qvx_se_set_fault(QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_NONE);
        EXPECT_TRUE(recognise());
        EXPECT_EQ(results.size(), 1u);
        results.clear();
        processingTime = -12345;
    }
}

TEST_F(Engine_FaultContainment, FaultsInUpdateAndCarAttrAreContained) {
    load_full_engine();
    se.qvx_se_set_fault(QVX_SE_ENTRY_UPDATE, QVX_SE_FAULT_SEGV);
    EXPECT_EQ(modelize(api, "/m", {"a"}), kJPModelizeEngineFault);
    se.qvx_se_set_fault(QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_FPE);
    EXPECT_EQ(api.detect_car_attr(image, processingTime), kJPCarAttrEngineFault);
    EXPECT_EQ(processingTime, -12345);
}

// Every thread gets its own containment (and signal stack), and one thread's fault leaves the others alone.
TEST_F(Engine_FaultContainment, FaultsOnSeveralThreadsAreEachContained) {
    load_full_engine();
    script_single_region(17, 0.9f);
    se.qvx_se_set_fault(QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_STACK);
    bool outcomes[3] = {true, true, true};
    JPEngineCallReport reports[3];
    std::thread threads[3];
    for (int t = 0; t < 3; ++t)
        threads[t] = std::thread([&, t] {
            std::vector<JPPlateRecognitionResultStruct> mine;
            int32_t time = 0;
            outcomes[t] =
                api.jp_plate_recog(image, "", false, false, false, false, false, false, time, mine, &reports[t]);
        });
    for (std::thread& t : threads) t.join();
    for (bool outcome : outcomes) EXPECT_FALSE(outcome);
    for (const JPEngineCallReport& report : reports) EXPECT_EQ(report.signal, SIGSEGV);
    EXPECT_EQ(api.containedFaults.load(), 3u);
}

// A host that asked for it gets the engine refused after a fault, without another call reaching it, until a
// modelize whose update succeeds; one whose update fails keeps the refusal.
TEST_F(Engine_FaultContainment, RefusalAfterAFaultLastsUntilTheModelsLoadAgain) {
    load_full_engine();
    script_single_region(17, 0.9f);
    api.refuseAfterFault.store(true);
    se.qvx_se_set_fault(QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_SEGV);
    EXPECT_FALSE(recognise());
    EXPECT_TRUE(api.refused.load());

    se.qvx_se_set_fault(QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_NONE);
    JPEngineCallReport report;
    EXPECT_FALSE(api.jp_plate_recog(image, "", false, false, false, false, false, false, processingTime, results,
                                    &report));
    EXPECT_EQ(report.end, JPEngineCallEnd::refused);
    EXPECT_EQ(api.detect_car_attr(image, processingTime), kJPCarAttrNoEngine);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 1);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_CAR_ATTR), 0);

    se.qvx_se_set_update_result(7);
    EXPECT_EQ(modelize(api, "/models", {"plate.onnx"}), 7);
    EXPECT_TRUE(api.refused.load());
    se.qvx_se_set_update_result(0);
    EXPECT_EQ(modelize(api, "/models", {"plate.onnx"}), 0);
    EXPECT_FALSE(api.refused.load());
    EXPECT_TRUE(recognise());
    EXPECT_EQ(api.containedFaults.load(), 1u);
}

// The body is ours, not the engine's, but the same mechanism: a fault during a contained call returns false.
TEST(Engine_CallContained, ReturnsTrueWhenTheBodyReturnsAndPassesExceptionsOn) {
    int ran = 0;
    EXPECT_TRUE(call_contained([](void* c) { ++*static_cast<int*>(c); }, &ran));
    EXPECT_EQ(ran, 1);
    EXPECT_THROW(call_contained([](void*) { throw 5; }, nullptr), int);
    EXPECT_FALSE(call_contained([](void*) { std::raise(SIGBUS); }, nullptr));
}

// ---- Faults outside the engine: each case runs in a fresh process, where it sets the handler that must
// still be reached, lets the binding install its own over it, and then faults outside any engine call.

void exit_42_info(int, siginfo_t*, void*) { _exit(42); }
void exit_43_plain(int) { _exit(43); }

enum class Previous { InfoHandler, PlainHandler, Default };

[[noreturn]] void fault_outside_engine(int sig, Previous previous) {
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    if (previous == Previous::InfoHandler) {
        action.sa_sigaction = exit_42_info;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = previous == Previous::PlainHandler ? exit_43_plain : SIG_DFL;
    }
    sigaction(sig, &action, nullptr);
    call_contained([](void*) {}, nullptr);  // installs the binding's handlers
    if (sig == SIGSEGV) {
        volatile uintptr_t bad = 8;
        *reinterpret_cast<volatile int*>(bad) = 1;
    } else {
        std::raise(sig);
    }
    _exit(0);
}

TEST(Engine_FaultOutsideEngineDeathTest, ReachesThePreviousHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fault_outside_engine(SIGSEGV, Previous::InfoHandler), testing::ExitedWithCode(42), "");
    EXPECT_EXIT(fault_outside_engine(SIGBUS, Previous::PlainHandler), testing::ExitedWithCode(43), "");
    EXPECT_EXIT(fault_outside_engine(SIGFPE, Previous::Default), testing::KilledBySignal(SIGFPE), "");
    EXPECT_EXIT(fault_outside_engine(SIGSEGV, Previous::Default), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
