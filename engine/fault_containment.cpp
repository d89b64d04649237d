#include "engine/fault_containment.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <mutex>

namespace {

constexpr int kContainedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// What was installed before us, per signal number; written once, before our handler goes in.
struct sigaction previousActions[NSIG];

// Read from the signal handler, so it lives in static TLS (no allocation on first touch) and holds only
// plain values. The jump buffer itself sits in the frame of call_contained.
struct ThreadContainment {
    sigjmp_buf* volatile jump;
    volatile sig_atomic_t inside;
    volatile sig_atomic_t signal;  // of the latest contained fault
};
[[gnu::tls_model("initial-exec")]] thread_local ThreadContainment tlsContainment = {nullptr, 0, 0};

// A signal stack of our own for threads that have none, so that an engine that overflows its stack can
// still be contained. Freed when the thread ends.
struct ThreadAltStack {
    void* memory = nullptr;
    std::size_t size = 0;
    bool checked = false;
    ~ThreadAltStack() {
        if (memory == nullptr) return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory, size);
    }
};
thread_local ThreadAltStack tlsAltStack;

void forward_to_previous(int sig, siginfo_t* info, void* ucontext) {
    const struct sigaction& previous = previousActions[sig];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction != nullptr) previous.sa_sigaction(sig, info, ucontext);
        return;
    }
    if (previous.sa_handler == SIG_IGN) {
        // An ignored signal stays ignored when someone sent it; a real fault cannot be ignored.
        if (info == nullptr || info->si_code <= 0) return;
    } else if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(sig);
        return;
    }
    // Default action: the signal is blocked while we run, so the re-raised one is delivered, with the
    // default disposition, as soon as this handler returns.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* ucontext) {
    ThreadContainment& containment = tlsContainment;
    if (containment.inside != 0 && containment.jump != nullptr) {
        containment.inside = 0;
        containment.signal = sig;
        siglongjmp(*containment.jump, 1);
    }
    forward_to_previous(sig, info, ucontext);
}

void install_handlers() {
    for (int sig : kContainedSignals) {
        sigaction(sig, nullptr, &previousActions[sig]);
        struct sigaction ours{};
        ours.sa_sigaction = on_fault;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        sigaction(sig, &ours, nullptr);
    }
}

void ensure_alt_stack() {
    ThreadAltStack& alt = tlsAltStack;
    if (alt.checked) return;
    alt.checked = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;  // already has one
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const std::size_t size = std::max<std::size_t>(64 * 1024, minimum > 0 ? 4 * static_cast<std::size_t>(minimum) : 0);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t ours{};
    ours.ss_sp = memory;
    ours.ss_size = size;
    if (sigaltstack(&ours, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    alt.memory = memory;
    alt.size = size;
}

}  // namespace

bool call_contained(ContainedBody body, void* context) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    ensure_alt_stack();

    ThreadContainment& containment = tlsContainment;
    sigjmp_buf* const outerJump = containment.jump;
    const sig_atomic_t outerInside = containment.inside;
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        containment.jump = outerJump;
        containment.inside = outerInside;
        return false;
    }
    containment.jump = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    containment.inside = 1;
    try {
        body(context);
    } catch (...) {
        containment.inside = outerInside;
        containment.jump = outerJump;
        throw;
    }
    containment.inside = outerInside;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    containment.jump = outerJump;
    return true;
}

int last_contained_signal() { return tlsContainment.signal; }
