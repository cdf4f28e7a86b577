# fish completion for zelkon, the widget manager of the orvix shell.
#
# Completes the subcommands, the global options, widget directories and .zip
# archives for validate and install, and the ids of installed widgets (and for
# enable their versions) as `zelkon list` reports them, in the store that a
# --root already on the line names.

# The words before the cursor without the options: the subcommand, then its
# arguments.
function __zelkon_words
    set -l tokens (commandline -opc)
    set -e tokens[1]
    while set -q tokens[1]
        switch $tokens[1]
            case --root
                set -e tokens[1]
            case '-*'
            case '*'
                echo $tokens[1]
        end
        set -e tokens[1]
    end
end

# __zelkon_at COMMANDS N: the subcommand is one of COMMANDS (a space-separated
# list, empty for none yet) and N of its arguments are typed.
function __zelkon_at -a commands count
    set -l words (__zelkon_words)
    if test -z "$commands"
        not set -q words[1]
    else
        contains -- "$words[1]" (string split ' ' -- $commands)
        and test (count $words) -eq (math $count + 1)
    end
end

# Prints the installed widget ids, or with an id the versions of it that are
# installed. Runs nothing when the store holds no registry yet, so that a
# completion never creates a store.
function __zelkon_registry -a id
    set -l tokens (commandline -opc)
    set -l program $tokens[1]
    set -l root
    for i in (seq 2 (count $tokens))
        switch $tokens[$i]
            case --root
                set root $tokens[(math $i + 1)]
            case '--root=*'
                set root (string replace -- --root= '' $tokens[$i])
        end
    end
    set -l file
    if set -q root[1]
        if string match -q -r '^~(/|$)' -- $root
            set root $HOME(string sub -s 2 -- $root)
        end
        set file installations.json
        test -n "$root"; and set file $root/installations.json
        set program $program --root $root
    else
        set -l data .local/share
        if not set -q HOME
            set data ./$data
        else if test -n "$HOME"
            set data $HOME/$data
        end
        test -n "$XDG_DATA_HOME"; and set data $XDG_DATA_HOME
        set file $data/zelkon/installations.json
    end
    test -f "$file"; or return 0
    set -l versions 0
    set -q argv[1]; and set versions 1
    command $program list 2>/dev/null | awk -v versions=$versions -v id="$id" '
        # The list is one JSON object: widget id -> {"versions": [{"version"}]}.
        { s = s $0 }
        END {
            while (match(s, /"([^"\\\\]|\\\\.)*"|[][{}:]|[-+.0-9A-Za-z]+/)) {
                t = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
                if (t == "{" || t == "[") key[++depth] = ""
                else if (t == "}" || t == "]") depth--
                else if (t == ":") {
                    key[depth] = prev
                    if (depth == 1 && !versions) print substr(prev, 2, length(prev) - 2)
                } else if (versions && prev == ":" && t ~ /^"/ && depth == 4 &&
                           key[1] == "\\"" id "\\"" && key[2] == "\\"versions\\"" &&
                           key[4] == "\\"version\\"")
                    print substr(t, 2, length(t) - 2)
                prev = t
            }
        }'
end

# Widget directories and .zip archives, for install.
function __zelkon_install_paths
    set -l token (commandline -ct)
    __fish_complete_directories $token
    string match -r -- '.*\.zip$' (complete -C"__fish_command_without_completions $token")
end

# The first argument of a subcommand.
function __zelkon_first_argument
    set -l words (__zelkon_words)
    echo $words[2]
end

complete -c zelkon -f

complete -c zelkon -l root -x -a '(__fish_complete_directories (commandline -ct))' -d 'Override XDG data root'
complete -c zelkon -l json -d 'Print the result as indented JSON'
complete -c zelkon -l non-interactive -d 'Never ask questions'
complete -c zelkon -l dry-run -d 'install: only check the manifest'
complete -c zelkon -l allow-unsigned -d 'install: take what no trusted key signed'
complete -c zelkon -s h -l help -d 'Show help'
complete -c zelkon -n '__zelkon_at "" 0' -s V -l version -d 'Show the version'

complete -c zelkon -n '__zelkon_at "" 0' -a validate -d 'Check a widget directory\'s manifest'
complete -c zelkon -n '__zelkon_at "" 0' -a doctor -d 'Report on the store and orvix'
complete -c zelkon -n '__zelkon_at "" 0' -a install -d 'Install a widget directory or .zip'
complete -c zelkon -n '__zelkon_at "" 0' -a enable -d 'Make a version active and enabled'
complete -c zelkon -n '__zelkon_at "" 0' -a disable -d 'Withdraw a widget from the enabled set'
complete -c zelkon -n '__zelkon_at "" 0' -a rollback -d 'Enable the previous installed version'
complete -c zelkon -n '__zelkon_at "" 0' -a remove -d 'Delete a widget or one of its versions'
complete -c zelkon -n '__zelkon_at "" 0' -a list -d 'Print the registry of installed widgets'
complete -c zelkon -n '__zelkon_at "" 0' -a search -d 'Find installed versions'
complete -c zelkon -n '__zelkon_at "" 0' -a info -d 'Describe an installed widget'
complete -c zelkon -n '__zelkon_at "" 0' -a verify -d 'Check installed versions against their digests'
complete -c zelkon -n '__zelkon_at "" 0' -a help -d 'Show the help of a command'
complete -c zelkon -n '__zelkon_at help 0' -a 'validate doctor install enable disable rollback remove list search info verify'

complete -c zelkon -n '__zelkon_at validate 0' -a '(__fish_complete_directories (commandline -ct))'
complete -c zelkon -n '__zelkon_at install 0' -a '(__zelkon_install_paths)'
complete -c zelkon -n '__zelkon_at "enable disable rollback remove info verify" 0' -a '(__zelkon_registry)' -d 'Widget'
complete -c zelkon -n '__zelkon_at "enable remove" 1' -a '(__zelkon_registry (__zelkon_first_argument))' -d 'Version'
