<html>
<head>
<meta http-equiv="content-type" content="text/html; charset=utf-8" />
<title>TEV10 Grade Viewer</title>
<style type="text/css">
table {
	border-collapse: separate;
	border-spacing: 5px 2px;
	font-family: Tahoma;
	font-size: 10pt;
	border: 1px solid black;
}
tr:nth-child(even) {
	background-color: #E0E0E0;
}
th {
	background-color: #ff794d;
	color: white;
}
table#t01 {
	border-collapse: separate;
	border-spacing: 5px 2px;
	width: 100%;
	background-color: #FBD4B4;
	font-family: Tahoma;
	font-size: 10pt;
	border: 0px;
}
table#t01 tr:nth-child(even) {
	background-color: white;
}
.styleOrange {
	background-color: #FBD4B4;
}
.styleSkyBlue {
	background-color: #B9DCFF;
}
</style>
</head>
<body>
<div align=center>
<?php
// Every value from the documents goes out through h(): names may hold markup.
function h($text) {
	return htmlspecialchars((string)$text, ENT_QUOTES, 'UTF-8');
}

// The children of an element, none when the element is missing.
function childNodes($node) {
	$children = $node->children();
	return $children === null ? array() : $children;
}

// A document beside this page, or false when it is missing or not well-formed.
function loadDocument($name) {
	$path = __DIR__ . '/' . $name;
	if (!is_file($path)) {
		return false;
	}
	libxml_use_internal_errors(true);
	$document = simplexml_load_file($path, 'SimpleXMLElement', LIBXML_NONET);
	libxml_clear_errors();
	return $document;
}

// A posted field as text; a missing or non-text field reads as empty text.
function postedText($fields, $name) {
	return isset($fields[$name]) && is_string($fields[$name]) ? $fields[$name] : '';
}

// The key a code is filed under: == takes two numeric texts as equal when
// their values are, so a numeric text goes by its value as a double (-0 as 0)
// and any other text by its bytes. Codes that == finds equal share a key.
function lookupKey($code) {
	if (preg_match('/\A[ \t\n\r\x0B\f]*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?[ \t\n\r\x0B\f]*\z/', $code)) {
		$value = (float)$code;
		// Not "+ 0.0": opcache folds that away and keeps -0.
		return 'n' . pack('E', $value == 0 ? 0.0 : $value);
	}
	return 's' . $code;
}

// The catalogue's subjects under the keys of their identifiers, in document
// order: a result's subjects are looked for among those of its key only.
function subjectsByKey($subjects) {
	$byKey = array();
	foreach (childNodes($subjects) as $subject) {
		$byKey[lookupKey((string)$subject->I)][] = $subject;
	}
	return $byKey;
}

// The time of day; the tests move it through marksend_clock().
function now() {
	return function_exists('marksend_clock') ? marksend_clock() : time();
}

// A file beside this page opened for reading, or false. Only a regular file:
// opening a pipe would hold the worker until something writes into it.
function openRegular($name) {
	$path = __DIR__ . '/' . $name;
	return is_file($path) ? @fopen($path, 'rb') : false;
}

// The student elements filed under the typed code in the look-up index, and
// the catalogue, read through handles opened before the index is trusted:
// array(catalogue, students); null without a usable index; false when the
// index belongs to other documents than those beside it; 'torn' when it
// belongs to one of them only, or is missing, while an export's journal says
// its files are being put in place (or were, when the export was cut off).
function readIndexed($id) {
	$results = openRegular('tev10xml.xml');
	$catalogue = openRegular('subjectxml.xml');
	$index = openRegular('.htmarksend-index');
	if ($index === false) {
		// Without an index to tell them apart, documents under a journal may be from two exports.
		return is_file(__DIR__ . '/.htmarksend-journal') ? 'torn' : null;
	}
	if ($results === false || $catalogue === false) {
		return false;
	}
	$header = fgets($index, 512);
	$fields = explode(' ', rtrim((string)$header, "\r\n"));
	if (count($fields) !== 8 || $fields[0] !== "\xEF\xBB\xBFMARKSEND-INDEX" || $fields[1] !== '1') {
		return null;
	}
	$file = fstat($results);
	$resultsMatch = (string)$file['size'] === $fields[2] && (string)$file['mtime'] === $fields[3]
		&& ($fields[4] === '0' || (string)$file['ino'] === $fields[4]);
	$catalogueText = stream_get_contents($catalogue);
	$catalogueMatch = (string)strlen($catalogueText) === $fields[5] && hash('fnv1a64', $catalogueText) === $fields[6];
	if (!$resultsMatch || !$catalogueMatch) {
		// One document of the index's export beside one of another: a publish
		// under way or cut off, unless a person put one there by hand.
		return $resultsMatch !== $catalogueMatch && is_file(__DIR__ . '/.htmarksend-journal') ? 'torn' : false;
	}
	$count = (int)$fields[7];
	$first = strlen($header);
	$indexFile = fstat($index);
	if ($indexFile['size'] !== $first + 40 * $count) {
		return null;
	}
	// The first record of the code's hash; its records follow in document order.
	$hash = hash('fnv1a64', lookupKey($id));
	$low = 0;
	$high = $count;
	while ($low < $high) {
		$middle = ($low + $high) >> 1;
		fseek($index, $first + 40 * $middle);
		if (strcmp(fread($index, 16), $hash) < 0) {
			$low = $middle + 1;
		} else {
			$high = $middle;
		}
	}
	libxml_use_internal_errors(true);
	$students = array();
	fseek($index, $first + 40 * $low);
	for (; $low < $count; $low++) {
		$record = fread($index, 40);
		if (substr($record, 0, 16) !== $hash) {
			break;
		}
		$length = (int)substr($record, 30, 8);
		$text = stream_get_contents($results, $length, (int)substr($record, 17, 12));
		$student = $text !== false && strlen($text) === $length
			? simplexml_load_string($text, 'SimpleXMLElement', LIBXML_NONET) : false;
		if ($student === false) {
			return false;
		}
		$students[] = $student;
	}
	$subjects = simplexml_load_string($catalogueText, 'SimpleXMLElement', LIBXML_NONET);
	libxml_clear_errors();
	return array($subjects, $students);
}

// Whether an export has just written into this folder: then an index that
// does not match is one whose documents are being put in place.
function justPublished() {
	clearstatcache();
	$newest = 0;
	foreach (array('tev10xml.xml', 'subjectxml.xml', '.htmarksend-index', '.htmarksend-journal') as $name) {
		$newest = max($newest, (int)@filemtime(__DIR__ . '/' . $name));
	}
	return $newest >= time() - 10;
}

// The index narrows the scan to the typed code's students; without an index
// that belongs to the documents beside it, null, and every student is
// scanned; 'torn' while the documents are from two exports.
function indexedLookUp($id) {
	for ($attempt = 0; $attempt < 50; $attempt++) {
		$found = readIndexed($id);
		if ($found !== false && $found !== 'torn') {
			return $found;
		}
		if (!justPublished()) {
			break;
		}
		usleep(20000);
	}
	return $found === 'torn' ? 'torn' : null;
}

// The students of the results document that the typed code and date unlock,
// read one element at a time, so that a look-up holds one student's elements
// however large the school (libxml's memory is not under memory_limit);
// false when the document is missing or not well-formed, as a whole parse
// would find it.
function scanResults($id, $bdate) {
	$path = __DIR__ . '/tev10xml.xml';
	if (!is_file($path)) {
		return false;
	}
	libxml_use_internal_errors(true);
	if (!class_exists('XMLReader') || !class_exists('DOMDocument')) {
		$document = loadDocument('tev10xml.xml');
		$found = array();
		foreach ($document === false ? array() : childNodes($document) as $student) {
			if (unlocks($student->Psn, $id, $bdate)) {
				$found[] = $student;
			}
		}
		return $document === false ? false : $found;
	}
	libxml_clear_errors();
	$reader = new XMLReader();
	if (!@$reader->open($path, null, LIBXML_NONET)) {
		return false;
	}
	$owner = new DOMDocument();
	$found = array();
	$node = null;
	$more = $reader->read();
	while ($more) {
		if ($reader->nodeType !== XMLReader::ELEMENT || $reader->depth !== 1) {
			$more = $reader->read();
			continue;
		}
		$node = @$reader->expand($owner);
		if ($node === false) {
			break;
		}
		$student = simplexml_import_dom($node);
		if (unlocks($student->Psn, $id, $bdate)) {
			$found[] = $student;
		}
		$more = $reader->next();
	}
	$reader->close();
	$whole = $node !== false;
	foreach (libxml_get_errors() as $error) {
		$whole = $whole && $error->level !== LIBXML_ERR_FATAL;
	}
	libxml_clear_errors();
	return $whole ? $found : false;
}

// Whether a document's text is blank: white space, Unicode's blanks (a
// no-break space, say) and invisible spaces included.
function isBlank($text) {
	return trim($text) === ''
		|| preg_match('/\A[\s\p{Z}\x{180E}\x{200B}-\x{200D}\x{2060}\x{FEFF}]*\z/u', $text) === 1;
}

// A record is shown only for its code and birth date; one without either is
// never shown, since anyone could type the date of a missing value.
function unlocks($person, $id, $bdate) {
	$code = (string)$person->Co;
	$born = (string)$person->BD;
	if (isBlank($code) || isBlank($born) || $born === '30/12/2442') {
		return false;
	}
	// Loose equality on texts: a code typed with leading zeros still matches,
	// while a date with slashes must match character for character.
	return $code == $id && $born == $bdate;
}

// Failed look-ups per typed code (under its key, so 0042 and 42 count as one),
// in a folder of the server's temporary folder: the first 8 are free, then
// each one locks the code for 1, 2, 4 ... minutes, at most an hour, so a year
// of birth dates takes weeks to try. A code whose last failure is a day old
// is forgotten. Without a writable folder nothing is counted.
class Throttle {
	const FREE = 8;
	const FORGET = 86400;
	private $file = false;
	private $path;
	private $failures = 0;
	private $lockedUntil = 0;

	function __construct($id) {
		// One folder per site and per server user, so a folder another user
		// made (the demo server run as root, say) never stops the count.
		$user = function_exists('posix_geteuid') ? posix_geteuid() : '';
		$folder = sys_get_temp_dir() . '/marksend-lookups-' . substr(hash('sha256', __DIR__ . "\0" . $user), 0, 16);
		if (!is_dir($folder) && !@mkdir($folder, 0700) && !is_dir($folder)) {
			return;
		}
		$this->sweep($folder);
		$this->path = $folder . '/' . hash('sha256', lookupKey($id));
		$file = @fopen($this->path, 'c+');
		if ($file === false || !flock($file, LOCK_EX)) {
			return;
		}
		// Held until the look-up is counted: parallel guesses wait their turn.
		$this->file = $file;
		$state = explode(' ', (string)stream_get_contents($file));
		if (count($state) === 3 && (int)$state[2] > now() - self::FORGET) {
			$this->failures = (int)$state[0];
			$this->lockedUntil = (int)$state[1];
		}
	}

	// Seconds until the code may be tried again; 0 when it may be now.
	function wait() {
		return max(0, $this->lockedUntil - now());
	}

	function count($shown) {
		if ($this->file === false) {
			return;
		}
		if ($shown) {
			$this->failures = 0;
			$this->lockedUntil = 0;
		} else {
			$this->failures++;
			if ($this->failures >= self::FREE) {
				$this->lockedUntil = now() + min(3600, 60 << min(6, $this->failures - self::FREE));
			}
		}
		ftruncate($this->file, 0);
		rewind($this->file);
		fwrite($this->file, $this->failures . ' ' . $this->lockedUntil . ' ' . now());
		fflush($this->file);
		@touch($this->path, now());  // the sweep goes by this time
	}

	// At most once an hour, removes the state of codes forgotten.
	private function sweep($folder) {
		$mark = $folder . '/swept';
		if ((int)@filemtime($mark) > now() - 3600) {
			return;
		}
		@touch($mark, now());
		foreach ((array)@scandir($folder) as $name) {
			$path = $folder . '/' . $name;
			if (strlen($name) === 64 && (int)@filemtime($path) < now() - self::FORGET) {
				@unlink($path);
			}
		}
	}
}

$NotFound = true;
$fields = array();
foreach ($_POST as $name => $value) {
	$fields[$name] = $value;
}
$id = postedText($fields, 'ID');
$bdate = postedText($fields, 'BDate');

if (!is_file(__DIR__ . '/tev10xml.xml')) {
	echo 'Failed to open tev10xml.xml.';
	exit;
}
$indexed = indexedLookUp($id);
$updating = $indexed === 'torn';
if ($updating) {
	$subjects = null;
	$candidates = array();
} elseif ($indexed === null) {
	$candidates = scanResults($id, $bdate);
	if ($candidates === false) {
		echo 'Failed to open tev10xml.xml.';
		exit;
	}
	$subjects = loadDocument('subjectxml.xml');
} else {
	list($subjects, $candidates) = $indexed;
}
if ($subjects === false) {
	echo 'Failed to open subjectxml.xml.';
	exit;
}

$back = '<a href="input.php">&lt;&lt; กลับ</a>';
$throttle = isset($fields['ID']) && is_string($fields['ID']) ? new Throttle($id) : null;
if ($updating) {
	// Not one export's answer whole: nothing is shown and nothing counted.
	echo '<table><tr><th>กำลังปรับปรุงข้อมูลผลการเรียน กรุณาลองใหม่อีกครั้งในอีกสักครู่</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
	$throttle = null;
	$NotFound = null;
}
if ($throttle !== null && $throttle->wait() > 0) {
	// Refused without a look: the answer says nothing about the date typed.
	echo '<table><tr><th>ป้อนข้อมูลผิดหลายครั้งเกินไป กรุณาลองใหม่อีกครั้งในอีก '
		. (int)ceil($throttle->wait() / 60) . ' นาที</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
	$candidates = array();
	$throttle = null;
	$NotFound = null;
}
$captions = array('ไทย', 'คณิต', 'วิทย์', 'สังคม', 'สุขศึกษา', 'ศิลปะ', 'การงานฯ', 'ภาษาฯ', 'รวม');
$groups = array('Th', 'Ma', 'Sc', 'So', 'He', 'Ar', 'Jo', 'En', 'GP');
$sky = '<td align="center" class="styleSkyBlue"';
$shown = false;
$catalogue = null;

foreach ($candidates as $student) {
	$person = $student->Psn;
	if (!unlocks($person, $id, $bdate)) {
		continue;
	}
	$shown = true;
	if ($catalogue === null) {
		$catalogue = subjectsByKey($subjects);
	}
	echo '<table>';
	echo '<tr><td>' . $back . '</td><td colspan="8" align="right"><b>ระบบแสดงผลการเรียน</b></td></tr>';
	echo '<tr><th colspan="9">เลขประจำตัวนักเรียน: ' . h($person->Co) . ' ชื่อ: ' . h($person->Na) . '</th></tr>';
	echo '<tr><th colspan="9">ระดับชั้น: ' . h($person->CR) . '</th></tr>';
	echo '<tr><th colspan="9"><table id="t01" align="right"><tr><td></td>';
	foreach ($captions as $caption) {
		echo '<td align="center">' . $caption . '</td>';
	}
	echo '</tr><tr><td align="center" class="styleOrange">ผลการเรียนเฉลี่ยสะสม</td>';
	foreach ($groups as $group) {
		echo '<td align="center">' . h($person->$group) . '</td>';
	}
	echo '</tr></table></tr>';

	foreach (childNodes($student->Trs) as $term) {
		$session = $term->Se;
		$termName = (string)$session->Tm;
		echo '<tr><th colspan="9">ปีการศึกษา: ' . h($session->Yr) . '&nbsp;&nbsp;' . h($termName)
			. '&nbsp;&nbsp;&nbsp;ผลการเรียนเฉลี่ย: ' . h($session->GA) . '</th></tr>';
		echo '<tr>' . $sky . ' rowspan="2">รหัสวิชา</td>' . $sky . ' rowspan="2">ชื่อวิชา</td>'
			. $sky . ' rowspan="2">' . ($termName === '' ? 'ชั่วโมง' : 'หน่วยกิต') . '</td>'
			. $sky . ' colspan="5">คะแนนที่ได้ / คะแนนเต็ม</td>' . $sky . ' rowspan="2">เกรด</td></tr>';
		echo '<tr>' . $sky . '>ก่อน</td>' . $sky . '>กลาง</td>' . $sky . '>หลัง</td>'
			. $sky . '>ปลาย</td>' . $sky . '>รวม</td></tr>';
		foreach (childNodes($term->Ss) as $result) {
			$subjectId = (string)$result->C;
			$key = lookupKey($subjectId);
			foreach (isset($catalogue[$key]) ? $catalogue[$key] : array() as $subject) {
				if (!((string)$subject->I == $subjectId)) {
					continue;
				}
				echo '<tr><td align="left">' . h($subject->C) . '</td><td align="left">' . h($subject->N)
					. '</td><td align="center">' . h($subject->R) . '</td>';
				foreach (array('B', 'M', 'A', 'F', 'T', 'G') as $part) {
					echo '<td align="center">' . h($result->$part) . '</td>';
				}
				echo '</tr>';
			}
		}
	}
	$NotFound = false;
}

if ($throttle !== null) {
	$throttle->count($shown);
}
if ($NotFound === null) {
	// refused above
} elseif ($NotFound) {
	echo '<table><tr><th>ไม่พบข้อมูลดังกล่าวกรุณาป้อนข้อมูลใหม่</th></tr>'
		. '<tr><td><a href="input.php">กลับ</a></td></tr></table>';
} else {
	echo '<tr><td colspan="9">' . $back . '</td></tr></table>' . "\n";
}
?>
</div>
</body>
</html>
