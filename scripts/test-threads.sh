#!/usr/bin/env bash
# Builds the test programs of the threaded parts with ThreadSanitizer (in build-tsan) and runs the tests that
# drive their threads. A race, a lock-order inversion or a leaked thread ends the test that met it. A small
# program checks that the suppressions of tests/tsan.supp still let a race in a queued call of ours through.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each test program, and the tests of it (ctest names, a regular expression) that drive the threads.
threaded=(
  "test_Platform_Scripting Platform/Scripting:ScriptThreadTest\."             # the script thread
  "test_Services_ScriptingSupport Services/ScriptingSupport:ScriptHostTest\." # the watchdog
  "test_Services Services:TerminationSignalsTest\.Bursts"                    # the termination signals, their look-up
  "test_PageView_Model PageView/Model:ThumbnailImageStorageTest\."           # the thumbnail loaders
  "test_Platform_Scanner Platform/Scanner:(SaneScannerTest|SaneWorkerCallTest)\." # the SANE worker
  "test_Platform_Objects Platform/Objects:(SafeFileWriteTest|JobThreadTest)\." # sync helpers, job thread
  "test_Platform_Barcode Platform/Barcode:IsolatedWorkerTest\."               # the barcode worker
  "test_Services Services:HeapGiveBackThreadTest\."                          # the heap's give-back
  "test_Workspace Workspace:(StartupFileChecksTest|ImageFileReadAheadTest)\." # the start's file check, the read-ahead
  "test_ScanSupport ScanSupport:ScanSupportTest\.PagesAddedWhileTheStartsFileCheck" # pages during the check
  # A race in a queued call is still reported with tests/tsan.supp, and a handed-over call is none, wherever it goes.
  "pellary_queued_call_race ThreadSanitizer:"
)
programs=()
tests=()
for entry in "${threaded[@]}"; do
  programs+=("${entry%% *}")
  tests+=("${entry#* }")
done
pattern="^($(IFS='|'; echo "${tests[*]}"))"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLARY_TSAN=ON -DPELLARY_TESTS=ON >/dev/null
cmake --build build-tsan --target "${programs[@]}"
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
exec ./tests/run-services.sh ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$(nproc)" \
  -R "$pattern" "$@"
