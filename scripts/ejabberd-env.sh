# Sourced by scripts/ejabberd-*: the environment of an Erlang node that belongs to the private
# ejabberd in one folder (its configuration, logs, cookie through HOME, Debian's ejabberd code).
ejabberd_env() {
  local root=$1
  export HOME="$root"
  export EJABBERD_CONFIG_PATH="$root/ejabberd.yml"
  export EJABBERD_LOG_PATH="$root/logs/ejabberd.log"
  export ERL_CRASH_DUMP="$root/logs/erl_crash.dump"
  export ERL_LIBS=/usr/lib/x86_64-linux-gnu
}
