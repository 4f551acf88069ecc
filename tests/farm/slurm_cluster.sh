# A one-node Slurm cluster of our own, for the tests: munged, slurmctld and
# slurmd started on this machine with a key, a configuration, sockets, logs
# and state in one temporary folder, on ports nobody uses, and stopped again
# (with the folder removed) when the calling script exits. Sourced by bash
# scripts with `set -euo pipefail`; they call slurm_cluster_start and then
# use sbatch, squeue and scontrol with SLURM_CONF exported.

slurm_cluster_dir=""
slurm_cluster_pids=()

# Stops the daemons this script started (by their process ids) and removes
# the folder. Safe to call more than once.
slurm_cluster_stop() {
  local pid
  for pid in "${slurm_cluster_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${slurm_cluster_pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_cluster_pids=()
  if [[ -n $slurm_cluster_dir ]]; then rm -rf "$slurm_cluster_dir"; fi
  slurm_cluster_dir=""
}

# Prints the last lines of each daemon's log, for a failure's message.
slurm_cluster_logs() {
  local log
  for log in "$slurm_cluster_dir"/log/*.log; do
    [[ -f $log ]] || continue
    echo "--- $(basename "$log"), last lines:" >&2
    tail -n 15 "$log" >&2
  done
}

# Says why the cluster cannot be used and ends the script with status 1:
# the test fails rather than being skipped.
slurm_cluster_fail() {
  echo "FAIL: $*" >&2
  slurm_cluster_logs
  slurm_cluster_stop
  exit 1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# slurm_cluster_start CPUS: the cluster, its one node with CPUS processors,
# idle and waiting for jobs.
slurm_cluster_start() {
  local cpus=$1 tool
  for tool in munged slurmctld slurmd sbatch squeue scontrol; do
    command -v "$tool" >/dev/null 2>&1 ||
      PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null 2>&1 ||
      slurm_cluster_fail "$tool is missing: install slurm-wlm and munge (packages/test.txt)"
  done
  export PATH=$PATH:/usr/sbin
  [[ $(id -u) -eq 0 ]] ||
    slurm_cluster_fail "slurmd runs jobs as their users and must be started as root; this is uid $(id -u)"
  trap slurm_cluster_stop EXIT
  slurm_cluster_dir=$(mktemp -d /tmp/torbanix-slurm.XXXXXX)
  chmod 700 "$slurm_cluster_dir"
  local d=$slurm_cluster_dir
  mkdir -p "$d/munge" "$d/log" "$d/state" "$d/spool"
  chmod 700 "$d/munge"
  head -c 1024 /dev/urandom >"$d/munge/munge.key"
  chmod 400 "$d/munge/munge.key"

  munged --foreground --force --socket="$d/munge/socket" --key-file="$d/munge/munge.key" \
    --pid-file="$d/munge/munged.pid" --seed-file="$d/munge/seed" \
    --log-file="$d/log/munged.log" >>"$d/log/munged.log" 2>&1 &
  slurm_cluster_pids+=($!)
  for _ in $(seq 100); do [[ -S $d/munge/socket ]] && break; sleep 0.1; done
  [[ -S $d/munge/socket ]] || slurm_cluster_fail "munged did not start"

  local host ctld_port slurmd_port
  host=$(hostname -s)
  ctld_port=$(free_port)
  slurmd_port=$(free_port)
  cat >"$d/slurm.conf" <<CONF
ClusterName=torbanix-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$d/munge/socket
CredType=cred/munge
StateSaveLocation=$d/state
SlurmdSpoolDir=$d/spool/%n
SlurmctldPidFile=$d/slurmctld.pid
SlurmdPidFile=$d/slurmd.pid
SlurmctldLogFile=$d/log/slurmctld.log
SlurmdLogFile=$d/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=600
NodeName=torbanix-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=film Nodes=torbanix-node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$d/slurm.conf
  slurmctld -D -i -f "$SLURM_CONF" >>"$d/log/slurmctld.out" 2>&1 &
  slurm_cluster_pids+=($!)
  slurmd -D -N torbanix-node -f "$SLURM_CONF" >>"$d/log/slurmd.out" 2>&1 &
  slurm_cluster_pids+=($!)
  local state=""
  for _ in $(seq 300); do
    state=$(scontrol show node torbanix-node 2>/dev/null | sed -n 's/.*State=\([A-Z+_]*\).*/\1/p' | head -1)
    [[ $state == IDLE* ]] && return 0
    for pid in "${slurm_cluster_pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || slurm_cluster_fail "a Slurm daemon ended at start (pid $pid)"
    done
    sleep 0.2
  done
  slurm_cluster_fail "the node did not become idle within a minute (state: ${state:-unknown})"
}
