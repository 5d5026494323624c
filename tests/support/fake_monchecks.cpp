// The monitor without its checkpoints, for tests that record what reaches them through
// fake_monitor.
// replaces src/monitor/monbreak.cpp in zuvo_monitor
