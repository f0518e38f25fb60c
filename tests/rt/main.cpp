#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The hosting classes want a message thread: this one. Audio runs on threads of the tests' own.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
