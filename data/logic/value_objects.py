# value objects: one of each logic value type, configured and wired
ID = "VALUE_OBJECTS"
clock = Timer()
watch = Stopper("stopwatch")
holder = StateHolder()
getter = StateGetter()
base = NumberBase()
baseInt = NumberBaseINT()
baseFloat = NumberBaseFLOAT()
score = IntNumber("score")
ratio = FloatNumber()
lives = IntRangedNumber()
level = FloatRangedNumber()
flag = ConstBOOL()
step = ConstINT()
half = ConstFLOAT()
greeting = ConstSTRING()
bonus = IntConst()
below = VariableTesterINT_INT()
beyond = VariableTesterINT_VOID()
floatTest = VariableTesterFLOAT_INT()
floatVoid = VariableTesterFLOAT_VOID()
toBool = VOID2BOOL()
fromBool = BOOL2VOID()
split = FLOAT2INT()
castBool = Cast_VOID_BOOL()
castInt = Cast_VOID_INT()
castFloat = Cast_VOID_FLOAT()
castText = Cast_VOID_STRING()
boolTrigger = Cast_BOOL_VOID()
intTrigger = Cast_INT_VOID()
floatTrigger = Cast_FLOAT_VOID()
textTrigger = Cast_STRING_VOID()
rounder = Cast_FLOAT_INT()
widener = Cast_INT_FLOAT()

clock.processEnabled = True
clock.skipHotseat = False
watch.Paused = 0.0
getter.stateHolder = score
score.Number = 3
score.skipHotseat = True
ratio.Number = 0.5
lives.Min = 0
lives.Max = 5
lives.Number = 3
level.Min = 1.0
level.Max = 2.5
level.Number = 1.5
flag.Const = True
step.Const = 2
half.Const = 0.5
greeting.Const = "HELLO"
bonus.Number = 1000
below.Number = score
below.limit = 10
beyond.Number = lives
beyond.limit = 4
floatTest.Number = ratio
floatTest.limit = 0.25
floatVoid.Number = level
floatVoid.limit = 2.0
castBool.data = True
castInt.data = 7
castFloat.data = 1.5
castText.data = "HELLO"

# every alarm adds the step to the score, re-arms the clock and tests
connect(clock.alarm, step.get)
connect(step.number, score.add)
connect(score.changed, intTrigger.cast)
connect(intTrigger.signal, below.test)
connect(below.under, widener.cast)
connect(widener.signal, ratio.add)
connect(ratio.setted, split.input)
connect(split.round, lives.set)
connect(lives.overflow, castFloat.cast)
connect(castFloat.signal, clock.setAlarmDelta)
connect(lives.changed, getter.getState)
connect(getter.state, bonus.get)
connect(bonus.number, score.test)
connect(score.max, lives.setMaxValue)
connect(half.number, level.add)
connect(level.overflow, toBool.true)
connect(toBool.out, fromBool.boolean)
connect(fromBool.true, castBool.cast)
connect(castBool.signal, boolTrigger.cast)
connect(boolTrigger.signal, watch.getTime)
connect(watch.time, rounder.cast)
connect(rounder.signal, score.sub)
connect(castText.signal, textTrigger.cast)
connect(textTrigger.signal, floatVoid.test)
connect(floatVoid.over, level.setRandom)
connect(greeting.number, castText.cast)
connect(flag.number, fromBool.boolean)

# number texts, strings, counter filters, value tests, the sinus box and interpolators
bonusText = Cast_INT_STRING()
ratioText = Cast_FLOAT_STRING()
scoreText = Point2Str()
initials = StringBase()
message = String()
firstOnly = CounterFilterBase()
everyThird = CounterFilterVOID()
onOff = CounterFilterBOOL()
counted = CounterFilterINT()
floats = CounterFilterFLOAT()
texts = CounterFilterSTRING()
scoreTest = TestINT()
scoreTestVoid = TestINT_VOID()
ratioTest = TestFLOAT()
ratioTestVoid = TestFLOAT_VOID()
textTest = TestSTR()
textTestVoid = TestSTR_VOID()
pulse = SinusBox()
dial = Interpolator()
gauge = InterpolatorNG()

bonusText.formating = "BONUS %5d"
ratioText.formating = "%0.1f"
scoreText.upperCase = True
initials.Value = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
message.Value = "READY"
everyThird.expression = "Every Occurrence (mod)"
everyThird.limit = 3
counted.expression = "<= Occurrence"
counted.limit = 2
scoreTest.limit = 100
ratioTest.limit = 0.75
textTest.limit = "M"
pulse.input_scale = 2.0
pulse.output_scale = 0.5
pulse.output_offset = 0.5
dial.startingDeltaPerFrame = 0.25
dial.smoothStop = True
gauge.Metric = "Circular"
gauge.range_max = 360.0
gauge.startingDeltaPerFrame = 10.0
gauge.smoothStop = True

connect(score.setted, bonusText.cast)
connect(bonusText.signal, message.add)
connect(message.changed, texts.input)
connect(texts.true, textTest.test)
connect(ratio.changed, ratioText.cast)
connect(ratioText.signal, message.set)
connect(score.number, scoreText.point)
connect(scoreText.str, textTestVoid.test)
connect(everyThird.count, scoreTestVoid.setLimit)
connect(everyThird.true, dial.enableProcess)
connect(lives.setted, counted.input)
connect(counted.true, scoreTest.test)
connect(scoreTest.over, scoreTestVoid.test)
connect(level.setted, floats.input)
connect(floats.true, pulse.sin)
connect(pulse.output, ratioTest.test)
connect(ratioTest.under, gauge.setGoal)
connect(gauge.position, ratioTestVoid.test)
connect(dial.position, pulse.cos)
connect(initials.String, message.set)
connect(firstOnly.count, scoreTest.setLimit)
