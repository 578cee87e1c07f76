# The two commands: `make run` builds and starts the application, `make test` builds and runs
# every test. Both install what is missing first.
.PHONY: run test

run:
	bash scripts/run.sh

test:
	bash scripts/test.sh
