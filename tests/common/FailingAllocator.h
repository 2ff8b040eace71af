// Allocation failures on demand: a program linking FailingAllocator.cpp replaces operator new, and
// a test makes the nth allocation after Arm() throw std::bad_alloc.
#pragma once

namespace failalloc {

// The allocation that the next Arm() is to fail, counted from 1.
void Prepare(long n);
// Starts counting: called right before the code under test.
void Arm();
// Stops counting; true when the armed allocation failed.
bool Disarm();
// Allocations this thread has made so far, armed or not.
long Allocations();

// Calls step() for n = 1, 2, ..., the nth allocation after its Arm() failing, until a step makes
// no allocation fail; returns how many steps had one fail.
template <class Step>
int Sweep(Step step)
{
    int failures = 0;
    for (long n = 1; n < 100000; ++n) {
        Prepare(n);
        step(n);
        if (!Disarm()) break;  // every allocation of the step has failed once
        ++failures;
    }
    return failures;
}

}  // namespace failalloc
