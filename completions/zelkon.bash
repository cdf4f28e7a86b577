# bash completion for zelkon                               -*- shell-script -*-
#
# Completes the subcommands, the global options, widget directories and .zip
# archives for validate and install, and the ids of installed widgets (and for
# enable their versions) as `zelkon list` reports them, in the store that a
# --root already on the line names.

# _zelkon_registry PROGRAM HAS_ROOT ROOT [ID]
# Prints the installed widget ids one a line, or with ID the versions of it
# that are installed. Runs nothing when the store holds no registry yet, so
# that a completion never creates a store.
_zelkon_registry()
{
    local program=$1 has_root=$2 root=$3 home=${HOME-.}
    local -a run=("$program")
    local file
    if [[ $has_root ]]; then
        file=${root:+$root/}installations.json
        run+=(--root "$root")
    else
        file=${XDG_DATA_HOME:-${home:+$home/}.local/share}/zelkon/installations.json
    fi
    [[ -f $file ]] || return 0
    "${run[@]}" list 2>/dev/null | awk -v versions=$(($# > 3)) -v id="$4" '
        # The list is one JSON object: widget id -> {"versions": [{"version"}]}.
        { s = s $0 }
        END {
            while (match(s, /"([^"\\]|\\.)*"|[][{}:]|[-+.0-9A-Za-z]+/)) {
                t = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
                if (t == "{" || t == "[") key[++depth] = ""
                else if (t == "}" || t == "]") depth--
                else if (t == ":") {
                    key[depth] = prev
                    if (depth == 1 && !versions) print substr(prev, 2, length(prev) - 2)
                } else if (versions && prev == ":" && t ~ /^"/ && depth == 4 &&
                           key[1] == "\"" id "\"" && key[2] == "\"versions\"" &&
                           key[4] == "\"version\"")
                    print substr(t, 2, length(t) - 2)
                prev = t
            }
        }'
}

# _zelkon_match WORD... : COMPREPLY becomes the words that begin with $cur.
# (Not compgen -W, which would expand what a registry file holds.)
_zelkon_match()
{
    local word
    for word; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
}

_zelkon()
{
    local cur=${2-${COMP_WORDS[COMP_CWORD]}} prev=${3-${COMP_WORDS[COMP_CWORD-1]}}
    local -a commands=(validate doctor install enable disable rollback remove list
        search info verify)
    local -a options=(--root --json --non-interactive --dry-run --allow-unsigned --help)
    COMPREPLY=()

    # The value of --root: written "--root DIR", or "--root=DIR", which bash
    # may split into "--root", "=", "DIR".
    if [[ $prev == --root || ($prev == = &&
          ${COMP_WORDS[COMP_CWORD-2]} == --root) ]]; then
        [[ $cur == = ]] && cur=
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
    fi

    # The subcommand and its arguments so far, and the store.
    local i word subcommand='' has_root='' root=''
    local -a args=() words=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --root)
                [[ ${COMP_WORDS[i+1]} == = ]] && ((i++))
                ((i++))
                has_root=1 root=${COMP_WORDS[i]}
                ;;
            --root=*) has_root=1 root=${word#--root=} ;;
            -*) ;;
            *)
                if [[ $subcommand ]]; then
                    args+=("$word")
                else
                    subcommand=$word
                fi
                ;;
        esac
    done
    [[ $root == \~ || $root == \~/* ]] && root=$HOME${root#\~}

    if [[ $cur == -* ]]; then
        [[ $subcommand ]] || options+=(--version)
        _zelkon_match "${options[@]}"
        return
    fi

    case $subcommand,${#args[@]} in
        ,0) _zelkon_match "${commands[@]}" help ;;
        help,0) _zelkon_match "${commands[@]}" ;;
        validate,0)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            ;;
        install,0)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur"
                compgen -f -X '!*.zip' -- "$cur")
            ;;
        enable,0 | disable,0 | rollback,0 | remove,0 | info,0 | verify,0)
            mapfile -t words < <(_zelkon_registry "$1" "$has_root" "$root")
            _zelkon_match "${words[@]}"
            ;;
        enable,1 | remove,1)
            mapfile -t words < <(_zelkon_registry "$1" "$has_root" "$root" "${args[0]}")
            _zelkon_match "${words[@]}"
            ;;
    esac
} &&
    complete -F _zelkon zelkon

# ex: filetype=sh
