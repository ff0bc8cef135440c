#!/usr/bin/env bash
# The broker's memory with 20 DDE clients of QRBBus stopped (SIGSTOP) while
# advised on points polled every 50 ms, for 5 minutes (SECONDS_STOPPED to
# change it): runs the test StoppedClients.StoppedAdvisedClientsLeaveThe-
# BrokersMemoryFlat of build/tests/qrbbus_stopped_client_tests, which prints
# the broker's resident memory before the stops and every 10 s after, and
# fails when it grows by more than 10 %. Build the tests first
# (./scripts/build.sh -DTQV_BUILD_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
export TQV_BUILD_BIN=$build/bin TQV_SOURCE_DIR=$root TQV_DISPLAY=none
export TQV_STOPPED_SECONDS=${SECONDS_STOPPED:-300}
exec "$build/tests/qrbbus_stopped_client_tests" --gtest_filter='StoppedClients.StoppedAdvisedClientsLeaveTheBrokersMemoryFlat'
