<?php
// Run before every page in the throttle tests: the time of day is the number
// in the file that MARKSEND_CLOCK names, so a test moves it without waiting.
function marksend_clock() {
	return (int)file_get_contents(getenv('MARKSEND_CLOCK'));
}
